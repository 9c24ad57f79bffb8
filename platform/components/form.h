#pragma once
// TForm: the base class of the program's windows.
//
// A window is a class derived from TForm. It declares its components as public pointer fields
// named after their role and creates them in its constructor with their parent, which owns
// them (`Btn_CONV = new TSpeedButton(Panel1);`), then places them with SetBounds. It declares
// its event handlers as public methods named control-then-event and assigns them to the
// components' events with Bind (`Btn_CONV->OnClick = Bind(this, &TFormMain::Btn_CONVClick);`).
// The form's own events are virtual methods it may override: FormCreate, FormClose and WndProc
// (window messages such as a shell drop); a left-button click on the client area fires the
// form's OnClick event (`OnClick = Bind(this, &TFormPrev::FormClick);`).
// The last statement of the derived constructor is `DoCreate();`, which runs FormCreate.
//
// Every event reaches its handler through RunEventHandler (event_dispatch.h): an exception that
// leaves a handler is shown in the exception box and goes no further.

#include <cstdint>
#include <initializer_list>

#include <QFont>
#include <QKeyCombination>
#include <QWidget>

#include "events.h"

class QEventLoop;

namespace tavik::components {

enum class TPosition { poDesigned, poScreenCenter };
enum class TFormBorderStyle { bsSizeable, bsDialog };

// A window message: its number, its two parameters and the result its handler leaves.
struct TMessage {
    std::uint32_t Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
    std::intptr_t Result;
};

class TForm : public QWidget {
    Q_OBJECT
public:
    TForm();
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientSize(int pxWidth, int pxHeight);

    // Where Show places the window: at (Left, Top) of the screen, or centred on it.
    void SetPosition(TPosition position) { position_ = position; }
    TPosition Position() const { return position_; }
    int Left() const { return left_; }
    int Top() const { return top_; }
    void SetLeftTop(int pxLeft, int pxTop);

    void SetColor(const QColor& color);
    void SetBorderStyle(TFormBorderStyle style);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    // Hints (tool tips) of the form's controls; a control may switch its own on (hints.h).
    void SetShowHint(bool show);

    void Show();
    // Shows the form modally and returns its ModalResult once it has been closed.
    int ShowModal();
    void Close() { close(); }
    // Any of `keys`, pressed anywhere in the form, closes it.
    void CloseOnKeys(std::initializer_list<QKeyCombination> keys);
    bool Modal() const { return modalLoop_ != nullptr; }
    int ModalResult = 0;

    // Delivers a window message to WndProc through the event dispatch.
    void Perform(TMessage& message);

    TNotifyEvent OnClick;

protected:
    // Runs FormCreate through the event dispatch; the derived constructor's last statement.
    void DoCreate();

    virtual void FormCreate(TObject* Sender);
    virtual void FormClose(TObject* Sender, TCloseAction& Action);
    virtual void WndProc(TMessage& Message);

    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceOnScreen();

    TPosition position_ = TPosition::poDesigned;
    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
    int left_ = 0;
    int top_ = 0;
    QEventLoop* modalLoop_ = nullptr;
    bool leftPressed_ = false;
};

// Places `control` inside its parent, in pixels.
void SetBounds(QWidget* control, int pxLeft, int pxTop, int pxWidth, int pxHeight);

} // namespace tavik::components
