#pragma once
// TPanel: a raised container for other controls.

#include <QFrame>

namespace tavik::components {

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);
};

} // namespace tavik::components
