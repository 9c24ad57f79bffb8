// Tavik's entry: the application with its title, the main window, the hidden preview window,
// the files named on the command line dropped into the list, and the event loop until the main
// window closes.
#include "app/command_line.h"
#include "platform/components/application.h"
#include "preview/open_preview.h"
#include "resources/app_icon.h"
#include "ui/UnitMain.h"

int main(int argc, char** argv) {
    using tavik::components::Application;
    tavik::HandleInfoOptions(argc, argv);
    Application().Initialize(argc, argv);
    tavik::ApplyAppIdentity();
    std::vector<std::string> paths = tavik::PathsFromCommandLine(argc, argv);
    Application().SetTitle("Tavik");
    Application().CreateForm(tavik::FormMain);
    tavik::CreatePreviewForm();
    tavik::OpenPathsWhenShown(tavik::FormMain, std::move(paths));
    return Application().Run();
}
