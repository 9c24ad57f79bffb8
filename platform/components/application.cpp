#include "application.h"

#include "form.h"

namespace tavik::components {

TApplication::TApplication() = default;

// Without Run, the forms and the Qt application would go at the exit of the process, after Qt's
// own statics; they are left to the operating system then.
TApplication::~TApplication() {
    for (auto& form : forms_) {
        (void)form.release();
    }
    (void)qtApplication_.release();
}

void TApplication::Initialize(int& argc, char** argv) {
    if (QApplication::instance() == nullptr) {
        qtApplication_ = std::make_unique<QApplication>(argc, argv);
    }
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::RegisterForm(TForm* form) {
    if (mainForm_ == nullptr) {
        mainForm_ = form;
    }
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    RegisterForm(form.get());
    forms_.push_back(std::move(form));
}

int TApplication::Run() {
    int result = 0;
    if (mainForm_ != nullptr) {
        mainForm_->Show();
        result = QApplication::exec();
    }
    // Qt's own objects must not outlive the end of main: everything goes here.
    forms_.clear();
    qtApplication_.reset();
    return result;
}

void TApplication::Terminate() {
    QApplication::quit();
}

TApplication& Application() {
    static TApplication application;
    return application;
}

} // namespace tavik::components
