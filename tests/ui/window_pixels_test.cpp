// The main window as it is rendered: the face really drawn, the labels inside their bounds, and
// the option groups with the caption in the frame's top edge and whole, separate indicators.
#include <memory>

#include <QFontInfo>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>

#include "pixels.h"
#include "platform/components/fonts.h"
#include "ui_fixture.h"

using namespace tavik;
using namespace tavik::components;
using tavik::test::Component;
using tavik::test::InkRect;

namespace {

// The faces the window may be drawn in: the designed one, or the first stand-in.
bool IsMeantFace(const QString& face) {
    return face == kJapaneseFace || face == "IPAPGothic";
}

QRgb BackgroundOf(const QImage& image) {
    return image.pixel(image.width() - 1, image.height() - 1);
}

// Where a radio item's indicator is, in its group's coordinates.
QRect IndicatorRect(const QRadioButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect pxInButton =
        button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
    return pxInButton.translated(button->pos());
}

} // namespace

class WindowPixelsTest : public QObject, test::WindowFixture {
    Q_OBJECT
private slots:
    void init() { OpenWindow(); }
    void cleanup() { CloseWindow(); }

    // The face drawn is the one asked for, and the label's pixels are that face's pixels.
    void faceDrawnIsTheJapaneseFace() {
        const QString face = DrawnFace(form_->font());
        QVERIFY2(IsMeantFace(face), qPrintable("drawn in " + face));
        QVERIFY2(IsMeantFace(DrawnFace(form_->StaticText3->font())),
                 qPrintable(DrawnFace(form_->StaticText3->font())));
        QFont named(face);
        named.setPixelSize(12);
        TStaticText* label = form_->StaticText2;
        const QImage shown = label->grab().toImage();
        const QRect pxShown = InkRect(shown, BackgroundOf(shown));
        const QRect pxNamed = test::TextInk(named, label->Caption());
        QCOMPARE(pxShown.size(), pxNamed.size());
    }

    // A label keeps its designed width unless its caption, measured, needs more; the caption's
    // ink lies wholly inside the label.
    void labelsKeepTheirBounds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("StaticText1") << "StaticText1" << QRect(300, 114, 98, 16);
        QTest::newRow("StaticText2") << "StaticText2" << QRect(18, 110, 133, 16);
        QTest::newRow("StaticText3") << "StaticText3" << QRect(272, 70, 21, 17);
    }
    void labelsKeepTheirBounds() {
        QFETCH(QString, name);
        QFETCH(QRect, bounds);
        auto* label = Component<TStaticText>(*form_, name.toLatin1().constData());
        QVERIFY(label != nullptr);
        const int pxCaption = label->fontMetrics().horizontalAdvance(label->Caption());
        QCOMPARE(label->pos(), bounds.topLeft());
        QCOMPARE(label->height(), bounds.height());
        QCOMPARE(label->width(), std::max(bounds.width(), pxCaption));
        if (pxCaption > bounds.width()) {
            qInfo("%s: caption measures %d px against %d designed (+%d)", qPrintable(name),
                  pxCaption, bounds.width(), pxCaption - bounds.width());
        }
        const QImage shown = label->grab().toImage();
        const QRect pxInk = InkRect(shown, BackgroundOf(shown));
        const QRect pxAlone = test::TextInk(label->font(), label->Caption());
        QVERIFY(!pxInk.isNull());
        QVERIFY2(
            pxInk.right() < label->width() - 1 && pxInk.bottom() < label->height(),
            qPrintable(QString("ink right %1, width %2").arg(pxInk.right()).arg(label->width())));
        QCOMPARE(pxInk.width(), pxAlone.width()); // nothing of the caption is cut off
    }

    // Each indicator lies whole inside its item and inside the frame below the caption; no two
    // indicators touch.
    void radioIndicatorsAreWholeAndApart_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("RG_Convert") << "RG_Convert";
        QTest::newRow("RG_SRC") << "RG_SRC";
        QTest::newRow("RG_DST") << "RG_DST";
    }
    void radioIndicatorsAreWholeAndApart() {
        QFETCH(QString, name);
        auto* group = Component<TRadioGroup>(*form_, name.toLatin1().constData());
        QVERIFY(group != nullptr);
        const QRect pxFrameInside = QRect(QPoint(2, group->FrameTop() + 2),
                                          QPoint(group->width() - 3, group->height() - 3));
        QRect pxBefore;
        for (int i = 0; i < group->ItemCount(); ++i) {
            QRadioButton* button = group->ItemButton(i);
            const QRect pxIndicator = IndicatorRect(button);
            QVERIFY2(button->geometry().contains(pxIndicator),
                     qPrintable(QString("item %1 cuts its indicator").arg(i)));
            QVERIFY(pxFrameInside.contains(pxIndicator));
            QVERIFY(pxIndicator.top() > group->CaptionRect().bottom());
            if (i > 0) {
                QVERIFY2(pxIndicator.top() > pxBefore.bottom() + 1,
                         qPrintable(QString("items %1 and %2 touch").arg(i - 1).arg(i)));
            }
            // What the item paints of its indicator stays inside the indicator's rectangle.
            const QImage shown = button->grab().toImage();
            const QRect pxInButton = pxIndicator.translated(-button->pos());
            const QImage indicatorPart =
                shown.copy(QRect(0, 0, pxInButton.right() + 2, shown.height()));
            const QRect pxInk = InkRect(indicatorPart, BackgroundOf(shown));
            QVERIFY(!pxInk.isNull());
            QVERIFY2(pxInButton.contains(pxInk), qPrintable(QString("item %1: ink %2,%3 %4x%5")
                                                                .arg(i)
                                                                .arg(pxInk.x())
                                                                .arg(pxInk.y())
                                                                .arg(pxInk.width())
                                                                .arg(pxInk.height())));
            pxBefore = pxIndicator;
        }
    }

    // The caption stands in a gap of the frame's top edge, which runs through its middle.
    void captionStandsInTheFramesTopEdge_data() { radioIndicatorsAreWholeAndApart_data(); }
    void captionStandsInTheFramesTopEdge() {
        QFETCH(QString, name);
        auto* group = Component<TRadioGroup>(*form_, name.toLatin1().constData());
        const QImage shown = group->grab().toImage();
        const QRect pxCaption = group->CaptionRect();
        const int pxEdge = group->FrameTop();
        QVERIFY(pxEdge > pxCaption.top() && pxEdge < pxCaption.bottom());
        const QRgb background = shown.pixel(group->width() - 4, group->FrameTop() + 3);
        // The edge is drawn left and right of the caption, not across it.
        QVERIFY(shown.pixel(pxCaption.left() - 3, pxEdge) != background);
        QVERIFY(shown.pixel(pxCaption.right() + 3, pxEdge) != background);
        QVERIFY(shown.pixel(pxCaption.left(), pxEdge) == background);
        // The caption's ink is in its place, above and below the edge.
        const QRect pxInk =
            InkRect(shown.copy(pxCaption), background).translated(pxCaption.topLeft());
        QVERIFY(!pxInk.isNull());
        QVERIFY(pxInk.top() < pxEdge && pxInk.bottom() > pxEdge);
    }
};

QTEST_MAIN(WindowPixelsTest)
#include "window_pixels_test.moc"
