#pragma once
// TOpenDialog: the dialog that picks existing files to open. Execute shows it modally (Qt's own
// file dialog, the same on every desktop) and returns true once the user has chosen; Files
// then holds the chosen paths as the file system's bytes, in the order the dialog lists them.
//
// Options: ofAllowMultiSelect, ofHideReadOnly (the dialog has no read-only box to hide),
// ofPathMustExist and ofFileMustExist. The names of one choice may fill at most MaxFileChars
// characters, as the dialog's name buffer has always held; a choice that does not fit makes
// Execute fail as after Cancel.

#include <string>
#include <vector>

#include <QFlags>
#include <QObject>
#include <QString>

class QWidget;

namespace tavik::components {

enum TOpenOption : unsigned {
    ofAllowMultiSelect = 0x1,
    ofHideReadOnly = 0x2,
    ofPathMustExist = 0x4,
    ofFileMustExist = 0x8,
};
Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptions)

class TOpenDialog : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxFileChars = 8192;

    explicit TOpenDialog(QWidget* owner);

    TOpenOptions Options = ofHideReadOnly;
    QString Title;
    QString InitialDir;
    QString Filter;

    bool Execute();
    const std::vector<std::string>& Files() const { return files_; }
    // The dialog's object name while it is shown, by which tests find it.
    static constexpr const char* DialogName = "TavikOpenDialog";

private:
    QWidget* owner_;
    std::vector<std::string> files_;
};

// The characters the dialog's name buffer needs for `files`: the folder, then each name, each
// followed by a terminating zero, and a final zero.
int NameBufferChars(const QStringList& files);

} // namespace tavik::components
