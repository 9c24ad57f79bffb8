/*
 * Parses the window's command line with QCommandLineParser, in two passes that must run in order.
 * HandleInfoOptions comes first and scans argv up to "--" for a help or version flag. Only when
 * one is found does it build a short-lived QCoreApplication for the parser. PathsFromCommandLine
 * comes second: it lets the parser reject unknown options, then takes the paths from argv's raw
 * bytes. Those paths are made absolute, then queued to the window as one drop.
 */
#include "command_line.h"

#include <array>
#include <cerrno>
#include <string_view>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include "platform/components/form.h"
#include "platform/shell/drag_drop.h"
#include "resources/version_info.h"

namespace tavik {
namespace {

void SetUpParser(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "Converts Japanese text files in place between EUC-JP and Shift_JIS, keeping each\n"
        "file's previous content as FILE.bak. The named files arrive in the list ticked, as a\n"
        "drop of them does. For terminals and scripts, see tavik-convert.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("PATH", "A file (or folder) to put in the list.", "[PATH...]");
}

QStringList ArgumentList(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // Only the parser sees these converted strings; the paths themselves are read from argv
        // unconverted.
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

bool IsInfoOption(std::string_view argument) {
    constexpr std::array<std::string_view, 6> names = {"-h",         "--help", "-?",
                                                       "--help-all", "-v",     "--version"};
    for (const std::string_view name : names) {
        if (argument == name) {
            return true;
        }
    }
    return false;
}

bool IsOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
}

} // namespace

void HandleInfoOptions(int argc, char** argv) {
    bool asksForInfo = false;
    // The scan stops at "--", so "tavik -- --help" names a file instead of asking for help.
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        asksForInfo = asksForInfo || IsInfoOption(argv[i]);
    }
    if (!asksForInfo) {
        return;
    }
    const QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(version::ProductName);
    QCoreApplication::setApplicationVersion(version::FileVersion);
    QCommandLineParser parser;
    SetUpParser(parser);
    parser.process(application);
}

std::vector<std::string> PathsFromCommandLine(int argc, char** argv) {
    QCommandLineParser parser;
    SetUpParser(parser);
    // The parsed result goes unused; this call is here for its exit on an unknown option.
    parser.process(ArgumentList(argc, argv));
    // Taken from argv itself, by the parser's own rule (an argument of more than "-" that starts
    // with "-" is an option until "--"), so that no byte goes through a text conversion.
    std::vector<std::string> paths;
    bool inOptions = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (inOptions && argument == "--") {
            inOptions = false;
        } else if (!inOptions || !IsOption(argument)) {
            paths.push_back(AbsolutePath(std::string(argument)));
        }
    }
    return paths;
}

std::string AbsolutePath(const std::string& path) {
    if (path.starts_with('/')) {
        return path;
    }
    std::string folder(4096, '\0');
    // The buffer doubles on each ERANGE (4096, then 8192 and so on). Any other failure returns the
    // relative path unchanged.
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) {
            return path;
        }
        folder.resize(folder.size() * 2);
    }
    // The buffer is trimmed at the first NUL, where getcwd's text ends.
    folder.resize(folder.find('\0'));
    // When the current folder is the root, "/" plus "a.txt" gives "/a.txt" rather than "//a.txt".
    return folder.ends_with('/') ? folder + path : folder + "/" + path;
}

void OpenPathsWhenShown(components::TForm* window, std::vector<std::string> paths) {
    if (paths.empty()) {
        return;
    }
    // The call is queued, so DeliverDrop runs only once the event loop is running. The paths are
    // moved into the lambda.
    QMetaObject::invokeMethod(
        window,
        [window, names = std::move(paths)]() mutable {
            shell::DeliverDrop(window, std::move(names));
        },
        Qt::QueuedConnection);
}

} // namespace tavik
