#pragma once
// THeaderControl: a header bar; with no sections it is a plain raised backdrop.

#include <QWidget>

namespace tavik::components {

class THeaderControl : public QWidget {
    Q_OBJECT
public:
    explicit THeaderControl(QWidget* parent);
    int SectionCount() const { return 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tavik::components
