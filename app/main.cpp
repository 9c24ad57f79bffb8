// Tavik's entry: the application with its title, the main window, the hidden preview window,
// and the event loop until the main window closes.
#include "platform/components/application.h"
#include "preview/open_preview.h"
#include "resources/app_icon.h"
#include "ui/UnitMain.h"

int main(int argc, char** argv) {
    using tavik::components::Application;
    Application().Initialize(argc, argv);
    tavik::ApplyAppIdentity();
    Application().SetTitle("Tavik");
    Application().CreateForm(tavik::FormMain);
    tavik::CreatePreviewForm();
    return Application().Run();
}
