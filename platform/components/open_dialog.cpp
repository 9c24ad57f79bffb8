#include "open_dialog.h"

#include <QFile>
#include <QFileDialog>

namespace tavik::components {

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {
}

bool TOpenDialog::Execute() {
    files_.clear();
    QFileDialog dialog(owner_, Title, InitialDir, Filter);
    dialog.setObjectName(kDialogName);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's dialog accepts only names that exist when it picks existing files.
    dialog.setFileMode(Options.testFlag(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    TakeChoice(dialog.selectedFiles());
    return true;
}

void TOpenDialog::TakeChoice(const QStringList& chosen) {
    files_.reserve(static_cast<size_t>(chosen.size()));
    for (const QString& file : chosen) {
        const QByteArray name = QFile::encodeName(file);
        // No file name holds a NUL byte: such a choice names no file.
        if (!name.contains('\0')) {
            files_.push_back(name.toStdString());
        }
    }
}

} // namespace tavik::components
