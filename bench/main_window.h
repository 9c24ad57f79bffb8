#pragma once
// The main window the window benchmarks drive: made and shown once per program, on first use.

#include "ui/UnitMain.h"

namespace tavik::bench {

TFormMain& ShownMainWindow();

} // namespace tavik::bench
