#pragma once
// The main window the window benchmarks drive: made and shown once per program, on first use.
// A widget must go before the QApplication, so a program holds a MainWindowScope from just after
// its QApplication to the end of its run; the scope's end destroys the window.

#include "ui/UnitMain.h"

namespace tavik::bench {

TFormMain& ShownMainWindow();

class MainWindowScope {
public:
    MainWindowScope() = default;
    ~MainWindowScope();
    MainWindowScope(const MainWindowScope&) = delete;
    MainWindowScope& operator=(const MainWindowScope&) = delete;
};

} // namespace tavik::bench
