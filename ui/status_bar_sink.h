#pragma once
// The conversion's status, shown in the main window's status bar: the state in panel 0, the
// file being converted in panel 2, and the bar's immediate repaint.

#include "convert/convert.h"

namespace tavik {

namespace components {
class TStatusBar;
}

class StatusBarSink : public StatusSink {
public:
    explicit StatusBarSink(components::TStatusBar& bar) : bar_(bar) {}
    void SetState(const std::string& text) override;
    void SetFile(const std::string& text) override;
    void Repaint() override;

private:
    components::TStatusBar& bar_;
};

} // namespace tavik
