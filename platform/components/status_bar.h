#pragma once
// TStatusBar: a bar of text panels with a size grip at its right end.
//
// Panel i spans from the sum of the widths of the panels before it to that sum plus its own
// width; the last panel reaches to the bar's right end whatever its width. Texts are drawn
// left-aligned inside a sunken bevel. Repaint draws the bar at once, also inside a command that
// keeps the event loop from running.
//
// A progress bar can show inside the last panel, at its right end beside the size grip; the
// panel's text then stops short of it. PanelTextChanged tells of every text set, in order.
//
// A screen reader reads each panel as a static text, and hears a panel's new text
// (status_bar_accessible.h).

#include <vector>

#include <QRect>
#include <QString>
#include <QWidget>

class QProgressBar;
class QSizeGrip;

namespace tavik::components {

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent);

    void AddPanel(int pxWidth);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    int PanelWidth(int index) const { return panels_.at(Index(index)).Width; }
    void SetPanelWidth(int index, int pxWidth);
    // The width a panel needs to show `text` whole inside its bevel.
    int PanelWidthFor(const QString& text) const;
    QString PanelText(int index) const { return panels_.at(Index(index)).Text; }
    void SetPanelText(int index, const QString& text);
    // The panel's place in the bar, in the bar's coordinates.
    QRect PanelRect(int index) const;

    // Shows the progress bar at `permille` thousandths with `text` on it.
    void ShowProgress(int permille, const QString& text);
    void HideProgress();
    bool ProgressShown() const;
    int ProgressPermille() const;
    QString ProgressText() const;
    // The progress bar's place in the bar's coordinates.
    QRect ProgressRect() const;

    bool SimplePanel() const { return false; }
    bool SizeGrip() const;
    void Repaint() { repaint(); }

signals:
    void PanelTextChanged(int index, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Panel {
        QString Text;
        int Width;
    };
    static size_t Index(int index) { return static_cast<size_t>(index); }
    void PlaceSizeGrip();
    void PlaceProgress();

    std::vector<Panel> panels_;
    QSizeGrip* sizeGrip_;
    QProgressBar* progress_;
};

} // namespace tavik::components
