#pragma once
// The application object: one per process, reached through Application().
//
//   Application().Initialize(argc, argv);   // the Qt application, unless one exists already
//   Application().SetTitle("Tavik");        // caption of the exception box
//   Application().CreateForm(FormMain);     // the first form created is the main window
//   Application().Run();                    // shows the main window; returns once it closes
//
// The application owns the forms it creates, and the Qt application when Initialize made it;
// Run destroys them all before it returns.

#include <memory>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QString>

#include "form.h"

namespace tavik::components {

class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize(int& argc, char** argv);

    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // Creates a form of class T, stores it in `reference` and keeps it until Run returns.
    template <class T> void CreateForm(T*& reference) {
        auto form = std::make_unique<T>();
        reference = form.get();
        Adopt(std::move(form));
    }

    TForm* MainForm() const { return mainForm_; }
    // Makes `form` the main window when there is none yet; CreateForm does this.
    void RegisterForm(TForm* form);

    // Shows the main window and runs the event loop until the main window has closed.
    int Run();
    // Ends the event loop (the main window's close calls it).
    void Terminate();

private:
    void Adopt(std::unique_ptr<TForm> form);

    QString title_;
    QPointer<TForm> mainForm_;
    std::vector<std::unique_ptr<TForm>> forms_;
    std::unique_ptr<QApplication> qtApplication_;
};

TApplication& Application();

} // namespace tavik::components
