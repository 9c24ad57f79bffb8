#include "application.h"

#include "form.h"

namespace tavik::components {

TApplication::TApplication() = default;

TApplication::~TApplication() {
    forms_.clear();
    qtApplication_.reset();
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
    forms_.clear();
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
