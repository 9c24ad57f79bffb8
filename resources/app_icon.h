#pragma once
// The program's window icon, drawn for it in resources/icons/tavik.svg.

#include <QIcon>

namespace tavik {

QIcon AppIcon();

} // namespace tavik
