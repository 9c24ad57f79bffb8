#include "open_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace tavik::components {

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {
}

int NameBufferChars(const QStringList& files) {
    if (files.isEmpty()) {
        return 1;
    }
    if (files.size() == 1) {
        return static_cast<int>(files.front().size()) + 2;
    }
    qsizetype chars = QFileInfo(files.front()).absolutePath().size() + 1;
    for (const QString& file : files) {
        chars += QFileInfo(file).fileName().size() + 1;
    }
    return static_cast<int>(chars + 1);
}

bool TOpenDialog::Execute() {
    files_.clear();
    QFileDialog dialog(owner_, Title, InitialDir, Filter);
    dialog.setObjectName(DialogName);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's dialog accepts only names that exist when it picks existing files.
    dialog.setFileMode(Options.testFlag(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (NameBufferChars(chosen) > MaxFileChars) {
        return false;
    }
    for (const QString& file : chosen) {
        files_.push_back(QFile::encodeName(file).toStdString());
    }
    return true;
}

} // namespace tavik::components
