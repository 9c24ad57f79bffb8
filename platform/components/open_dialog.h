#pragma once
// TOpenDialog: the dialog that picks existing files to open. Execute shows it modally (Qt's own
// file dialog, the same on every desktop) and returns true once the user has chosen; Files
// then holds the chosen paths as the file system's bytes, in the order the dialog lists them.
//
// Options: ofAllowMultiSelect, ofHideReadOnly (the dialog has no read-only box to hide),
// ofPathMustExist and ofFileMustExist. A choice holds any number of files, whatever the total
// length of their names.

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
    explicit TOpenDialog(QWidget* owner);

    TOpenOptions Options = ofHideReadOnly;
    QString Title;
    QString InitialDir;
    QString Filter;

    bool Execute();
    const std::vector<std::string>& Files() const { return files_; }
    // The dialog's object name while it is shown, by which tests find it.
    static constexpr const char* kDialogName = "TavikOpenDialog";

private:
    void TakeChoice(const QStringList& chosen);

    QWidget* owner_;
    std::vector<std::string> files_;
};

} // namespace tavik::components
