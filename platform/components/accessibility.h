#pragma once
// The accessible interfaces of the custom controls (the check list box, the status bar, the
// image), made by one factory that each of these controls installs when it is created; Qt asks
// it before its own. Every other control is a Qt widget that Qt's own interfaces describe.

namespace tavik::components {

void InstallAccessibleInterfaces();

} // namespace tavik::components
