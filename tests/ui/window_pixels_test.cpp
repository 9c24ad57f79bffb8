// The main window as it is rendered: the face really drawn, the labels inside their bounds, and
// the option groups with the caption in the frame's top edge and whole, separate indicators.
#include <cstdlib>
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

// The pixels of `area` in `image` whose lightness differs from `background`'s by at least
// `difference`.
int PixelsApart(const QImage& image, const QRect& area, QColor background, int difference) {
    int apart = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            apart +=
                std::abs(image.pixelColor(x, y).lightness() - background.lightness()) >= difference;
        }
    }
    return apart;
}

QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    dark.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    dark.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Shadow, Qt::black);
    return dark;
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
            // A blank pixel between the indicator and the frame's inner line.
            QVERIFY2(pxFrameInside.adjusted(0, 0, 0, -1).contains(pxIndicator),
                     qPrintable(QString("item %1 touches the frame").arg(i)));
            QVERIFY(pxIndicator.top() > group->CaptionRect().bottom());
            if (i > 0) {
                QVERIFY2(pxIndicator.top() > pxBefore.bottom() + 2,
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

    // An unticked box is framed clearly against the list's background, on the usual palette and
    // on a dark one (where the style's frame, a shade darker than the window, would vanish).
    void untickedBoxStandsOutOfTheBackground_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light-palette") << false;
        QTest::newRow("dark-palette") << true;
    }
    void untickedBoxStandsOutOfTheBackground() {
        QFETCH(bool, dark);
        if (dark) {
            form_->setPalette(DarkPalette());
        }
        Append(Path("unticked.txt"), false);
        Append(Path("ticked.txt"), true);
        TCheckListBox* list = form_->TargetBox;
        const QImage shown = list->viewport()->grab().toImage();
        const QColor background = list->palette().color(QPalette::Base);
        QCOMPARE(shown.pixelColor(list->viewport()->width() - 2, 3), background);
        for (int index = 0; index < 2; ++index) {
            const QRect pxBox = list->CheckBoxRect(index);
            const int apart = PixelsApart(shown, pxBox, background, 60);
            qInfo("entry %d: %d pixels of its box stand out", index, apart);
            // A 10 x 10 box's frame alone has 36 pixels.
            QVERIFY2(apart >= 24, qPrintable(QString("entry %1: %2 pixels").arg(index).arg(apart)));
        }
    }

    // An unchosen radio circle is framed clearly against its group on a dark palette too.
    void unchosenCircleStandsOutOnADarkPalette() {
        form_->setPalette(DarkPalette());
        QRadioButton* button = form_->RG_SRC->ItemButton(1);
        const QImage shown = button->grab().toImage();
        const QRect pxIndicator = IndicatorRect(button).translated(-button->pos());
        const QColor background = shown.pixelColor(button->width() - 2, 1);
        const int apart = PixelsApart(shown, pxIndicator, background, 60);
        qInfo("%d pixels of the circle stand out", apart);
        QVERIFY2(apart >= 12, qPrintable(QString("%1 pixels").arg(apart)));
    }

    // Five digits and more are shown whole: the count panel grows, and the file panel starts
    // where it ends; four digits keep the designed 70 pixels.
    void countIsShownWhole_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("four-digits") << 9999 << " 9999 Files";
        QTest::newRow("five-digits") << 20000 << " 20000 Files";
    }
    void countIsShownWhole() {
        QFETCH(int, count);
        QFETCH(QString, shown);
        for (int i = 0; i < count; ++i) {
            Append("/x", true);
        }
        form_->Btn_DROPClick(nullptr); // every entry is ticked: CUT keeps them and counts them
        QCOMPARE(form_->StatusBar1->PanelText(1), shown);
        TStatusBar* bar = form_->StatusBar1;
        const QRect pxCount = bar->PanelRect(1);
        QCOMPARE(pxCount.left(), 50);
        QCOMPARE(bar->PanelRect(2).left(), pxCount.right() + 1);
        if (count < 10000) {
            QCOMPARE(pxCount.width(), 70);
        }
        const QImage picture = bar->grab().toImage();
        const QRgb background = picture.pixel(pxCount.left() + 3, 3);
        const QRect pxInk = InkRect(picture.copy(pxCount.adjusted(2, 4, -3, -2)), background);
        const QRect pxWhole = test::TextInk(bar->font(), shown);
        qInfo("count ink %d wide in a panel %d wide", pxInk.width(), pxCount.width());
        QCOMPARE(pxInk.width(), pxWhole.width());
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
