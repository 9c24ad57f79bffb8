/*
 * Picks the page's two cuts of the Japanese face by trying sizes, stretches and letter spacings in
 * a fixed order and keeping the first cut whose rendered glyphs pass the page's measurements.
 * GlyphInk is the measurement the checks of glyph gaps and edges rest on: it draws each glyph of a
 * text alone on a white image and reports the device pixel columns it inks. NumbersFont is chosen
 * first, because TextFits needs the offset label's width in it to find where the text column
 * starts. Each choice runs once, in a function-local static, and falls back to the smallest,
 * narrowest cut when none passes.
 */
#include "page_font.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTextLayout>

#include "page_drawing.h"
#include "page_geometry.h"
#include "platform/components/fonts.h"

namespace tavik::preview {
namespace {

// A row band is 12 pixels and its last pixel row carries the rule below it (rule at 12r + 11),
// which leaves 11 for the text.
constexpr int kPxMaxTextHeight = PageGeometry::kPxRowHeight - 1;
// From a group's last cell to the column rule after it, less one blank pixel column.
constexpr int kPxMaxCellInk = PageGeometry::kPxGroupWidth - PageGeometry::kPxGroupRuleInset -
                              PageGeometry::kPxCellWidth * (kColumnsPerGroup - 1) - 1;
constexpr std::initializer_list<qreal> kRatios = {1.0, 2.0};
// Tried from widest to narrowest, so the first passing stretch is the widest; the last entry, 70,
// is also the fallback stretch.
constexpr std::initializer_list<int> kStretches = {100, 95, 90, 85, 80, 75, 70};
constexpr std::initializer_list<qreal> kLetterSpacings = {0.0, 0.5, 1.0};

QFont Cut(int pxSize, int stretch, qreal pxLetterSpacing) {
    QFont font = components::JapaneseFont(pxSize);
    font.setStretch(stretch);
    font.setLetterSpacing(QFont::AbsoluteSpacing, pxLetterSpacing);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The device pixel columns each glyph of `text` inks, drawn alone where the text's layout puts
// it, the text starting at column 0: [left, right] per glyph, in order.
std::vector<std::pair<int, int>> GlyphInk(const QFont& font, const QString& text, qreal ratio) {
    // Room for ink left of the pen position; it is subtracted again at the end, so a negative left
    // column means ink before the text's start.
    constexpr int kPxMargin = 8;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QSize pxPicture(metrics.horizontalAdvance(text) + 2 * kPxMargin, metrics.height());
    std::vector<std::pair<int, int>> ink;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype g = 0; g < glyphs.size(); ++g) {
            // A copy of the run holding only glyph g, so its ink is found apart from its
            // neighbours' even where they touch.
            QGlyphRun one = run;
            one.setGlyphIndexes({glyphs[g]});
            one.setPositions({positions[g]});
            QImage picture((QSizeF(pxPicture) * ratio).toSize(), QImage::Format_RGB32);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::white);
            {
                QPainter painter(&picture);
                painter.setPen(Qt::black);
                painter.drawGlyphRun(QPointF(kPxMargin, 0), one);
            }
            // Start values that any inked pixel replaces; a glyph without ink, such as a space,
            // keeps right below left.
            int left = picture.width();
            int right = -1;
            for (int y = 0; y < picture.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    if (line[x] != 0xFFFFFFFF) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            // The margin in device pixels: 8 at ratio 1, 16 at ratio 2.
            const int margin = static_cast<int>(kPxMargin * ratio);
            ink.emplace_back(left - margin, right - margin);
        }
    }
    return ink;
}

// Each glyph's first inked column must lie strictly right of the previous one's last; a shared
// column counts as touching. Fewer than two glyphs always pass.
bool GlyphsApart(const std::vector<std::pair<int, int>>& ink) {
    for (std::size_t g = 1; g < ink.size(); ++g) {
        if (ink[g].first <= ink[g - 1].second) {
            return false;
        }
    }
    return true;
}

bool CellsFit(const QFont& font, qreal ratio) {
    // The last allowed device column: 13 logical columns less one, so 12 at ratio 1 and 25 at
    // ratio 2. The first byte whose digits have no glyphs, ink left of 0 or past this column, or
    // touch, fails the cut.
    const int pxLast = static_cast<int>(kPxMaxCellInk * ratio) - 1;
    for (int b = 0; b < 256; ++b) {
        const auto ink = GlyphInk(font, QString::asprintf("%02X", b), ratio);
        if (ink.empty() || ink.front().first < 0 || ink.back().second > pxLast ||
            !GlyphsApart(ink)) {
            return false;
        }
    }
    return true;
}

bool LabelsFit(const QFont& font, qreal ratio) {
    for (const char* label : {"[0123456789ABCDEF]", "[00000000]", "[0000FFFF]"}) {
        if (!GlyphsApart(GlyphInk(font, QString::fromLatin1(label), ratio))) {
            return false;
        }
    }
    return true;
}

QImage Drawn(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    QImage picture(metrics.horizontalAdvance(text), metrics.height(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(0, metrics.ascent(), text);
    return picture;
}

} // namespace

bool NumbersFit(const QFont& font) {
    if (QFontMetrics(font).height() > kPxMaxTextHeight) {
        return false;
    }
    return std::all_of(kRatios.begin(), kRatios.end(), [&font](qreal ratio) {
        return CellsFit(font, ratio) && LabelsFit(font, ratio);
    });
}

// Both the advance and the ink of each row, whose glyphs may reach a pixel past their advance.
bool TextFits(const QFont& text, const QFont& numbers) {
    const QFontMetrics metrics(text);
    if (metrics.height() > kPxMaxTextHeight) {
        return false;
    }
    // Where the text column begins: the label's width plus the gap and the shift. A label 60
    // pixels wide puts it at 330, leaving 102 pixels before x 432.
    const int pxTextLeft = QFontMetrics(numbers).horizontalAdvance(OffsetLabel(0)) +
                           PageGeometry::kPxLabelGap + PageGeometry::kPxTextColumnShift;
    const int pxRoom = kPxTextColumnEnd - pxTextLeft;
    for (const char* row : {"ABCDEFGHIJKLMNOP", "QRSTUVWXYZABCDEF", "abcdefghijklmnop",
                            "qrstuvwxyzabcdef", "0123456789ABCDEF"}) {
        const QString letters = QString::fromLatin1(row);
        if (metrics.horizontalAdvance(letters) > pxRoom) {
            return false;
        }
        for (const qreal ratio : kRatios) {
            for (const auto& [left, right] : GlyphInk(text, letters, ratio)) {
                // Ink is measured from the column's start in device pixels, so the room scales:
                // with 102 pixels it must end before column 102 at ratio 1 and 204 at ratio 2.
                if (right >= pxRoom * ratio) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool VoicedMarksShow(const QFont& font) {
    // The pictures differ in size or in some pixel only when the mark is drawn; a face that draws
    // both alike fails.
    return Drawn(font, QStringLiteral("ザ")) != Drawn(font, QStringLiteral("サ"));
}

QFont NumbersFont() {
    static const QFont font = [] {
        // Sizes from 12 down to 6, then stretches, then spacings: the winner has the largest size,
        // at it the widest stretch, at that the least spacing.
        for (int pxSize = kPxDesignedFontSize; pxSize >= kPxSmallestFontSize; --pxSize) {
            // A size is skipped on its unstretched cut's height alone, before the costly rendering
            // checks.
            if (QFontMetrics(Cut(pxSize, 100, 0)).height() > kPxMaxTextHeight) {
                continue;
            }
            for (const int stretch : kStretches) {
                for (const qreal spacing : kLetterSpacings) {
                    if (NumbersFit(Cut(pxSize, stretch, spacing))) {
                        return Cut(pxSize, stretch, spacing);
                    }
                }
            }
        }
        // Nothing passed: the smallest size at stretch 70 with no spacing, handed out unchecked.
        return Cut(kPxSmallestFontSize, kStretches.end()[-1], 0);
    }();
    return font;
}

QFont TextFont() {
    static const QFont font = [] {
        // The text column's left edge depends on the numbers face, so that face is chosen first.
        const QFont numbers = NumbersFont();
        for (int pxSize = kPxDesignedFontSize; pxSize >= kPxSmallestFontSize; --pxSize) {
            for (const int stretch : kStretches) {
                const QFont text = Cut(pxSize, stretch, 0);
                if (TextFits(text, numbers) && VoicedMarksShow(text)) {
                    return text;
                }
            }
        }
        return Cut(kPxSmallestFontSize, kStretches.end()[-1], 0);
    }();
    return font;
}

} // namespace tavik::preview
