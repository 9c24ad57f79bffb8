#pragma once
// The program's window icon, drawn for it in resources/icons/tavik.svg, and its identity.

#include <QIcon>

namespace tavik {

QIcon AppIcon();

// Gives the Qt application the program's name, version and window icon, from the version
// resource.
void ApplyAppIdentity();

} // namespace tavik
