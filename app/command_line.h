#pragma once
// The window's command line: tavik [--help] [--version] [PATH]...
//
// The named paths arrive in the list as a drop of the same names does: appended in their order,
// ticked, the count and the scroll range brought up to date. They are the file system's bytes
// exactly, taken from argv as they came (a name that is not valid UTF-8 stays as it is); a
// relative path is made absolute against the current folder, as a drop names files by their full
// path. "--" ends the options, so "tavik -- -notes.txt" names a file.

#include <string>
#include <vector>

namespace tavik::components {
class TForm;
}

namespace tavik {

// --help or --version: prints the text and ends the process with status 0, and an unknown option
// prints a message naming it and ends the process with status 1. Runs before the window system
// is opened, so that these work without a display. Any other command line returns.
void HandleInfoOptions(int argc, char** argv);

// The paths argv names, once the Qt application has taken out the options that are its own.
// Ends the process, as HandleInfoOptions does, for an option it does not know.
std::vector<std::string> PathsFromCommandLine(int argc, char** argv);

// Makes `path` absolute against the current folder by prefixing that folder's bytes; an absolute
// path comes back unchanged, and nothing is resolved or normalised.
std::string AbsolutePath(const std::string& path);

// Hands `paths` to `window` as one drop, once its event loop runs (nothing for no paths).
void OpenPathsWhenShown(components::TForm* window, std::vector<std::string> paths);

} // namespace tavik
