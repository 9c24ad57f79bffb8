/*
 * Implements TForm's window behaviour on top of QWidget: placement, border style, normal and modal
 * showing, closing through the virtual FormClose, and turning press/release pairs into OnClick.
 * Each call into derived code (FormCreate, FormClose, WndProc, OnClick) goes through
 * RunEventHandler or Fire, so a handler that throws shows the exception box instead. ShowModal and
 * closeEvent share modalLoop_: an accepted close quits the loop that ShowModal runs. Closing the
 * application's main form terminates the application.
 */
#include "form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QShortcut>

#include "align.h"
#include "application.h"
#include "event_dispatch.h"
#include "hints.h"

namespace tavik::components {

TForm::TForm() : QWidget(nullptr) {
    // Closing only hides the widget, so the object outlives Close and ShowModal can still read
    // ModalResult afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    InstallHintFilter();
}

TForm::~TForm() = default;

void TForm::SetClientSize(int pxWidth, int pxHeight) {
    resize(pxWidth, pxHeight);
    // A dialog's size is fixed, so resizing a dialog has to fix the new size as well; a sizeable
    // form only resizes.
    if (borderStyle_ == TFormBorderStyle::bsDialog) {
        setFixedSize(pxWidth, pxHeight);
    }
}

void TForm::SetLeftTop(int pxLeft, int pxTop) {
    // The position is only stored here; Show moves the window there when the position is
    // poDesigned.
    left_ = pxLeft;
    top_ = pxTop;
}

void TForm::SetColor(const QColor& color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    // Auto-fill makes the widget paint the new Window colour behind its children.
    setAutoFillBackground(true);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    if (style == TFormBorderStyle::bsDialog) {
        // Qt hides a visible widget when its window flags change, so a form that is already shown
        // has to be shown again after this.
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
        // Fixes the current size; a later SetClientSize fixes the new one.
        setFixedSize(size());
    } else {
        setWindowFlags(Qt::Window);
        // Removes any size fixed by an earlier dialog style.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void TForm::SetShowHint(bool show) {
    components::SetShowHint(this, show);
}

void TForm::PlaceOnScreen() {
    if (position_ == TPosition::poDesigned) {
        move(left_, top_);
        return;
    }
    // The frame, title bar included, is centred on the primary screen; with no screen the window
    // stays where it is.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
}

void TForm::Show() {
    // Placement happens only when a hidden form is shown, so Show on a visible form only shows and
    // activates it.
    const bool appearing = !isVisible();
    if (appearing) {
        PlaceOnScreen();
    }
    show();
    // The frame's size is known only once the window is shown.
    if (appearing && position_ == TPosition::poScreenCenter) {
        PlaceOnScreen();
    }
    activateWindow();
}

int TForm::ShowModal() {
    // Reset so that a form closed without setting ModalResult returns 0.
    ModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    modalLoop_ = &loop;
    // If the form is not visible after Show, the loop is not entered, because no close would come
    // to quit it.
    if (isVisible()) {
        loop.exec(QEventLoop::DialogExec);
    }
    // The loop is a local variable, so the pointer is cleared before it goes; Modal() then reports
    // false and a later close quits nothing.
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
    return ModalResult;
}

void TForm::CloseOnKeys(std::initializer_list<QKeyCombination> keys) {
    for (const QKeyCombination key : keys) {
        // The form owns each shortcut; WindowShortcut makes it fire whichever widget in the window
        // has focus.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &TForm::Close);
    }
}

void TForm::Perform(TMessage& message) {
    RunEventHandler([&] { WndProc(message); });
}

void TForm::DoCreate() {
    RunEventHandler([&] { FormCreate(this); });
}

void TForm::FormCreate(TObject* /*Sender*/) {
}

void TForm::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {
}

void TForm::WndProc(TMessage& /*Message*/) {
}

void TForm::closeEvent(QCloseEvent* event) {
    // caHide is the default, so a FormClose that leaves Action alone lets the close go ahead. Any
    // action other than caNone, caFree and caMinimize included, is accepted here. A handler that
    // raised keeps the window open, as caNone does.
    TCloseAction action = TCloseAction::caHide;
    const bool handled = RunEventHandler([&] { FormClose(this, action); });
    if (!handled || action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    event->accept();
    if (modalLoop_ != nullptr) {
        // Ends ShowModal's loop, which then returns ModalResult.
        modalLoop_->quit();
    }
    if (Application().MainForm() == this) {
        Application().Terminate();
    }
}

void TForm::mousePressEvent(QMouseEvent* event) {
    // Records whether the press was a left press, so that the release can tell a click.
    leftPressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TForm::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press and a left release inside the client rect. For example, a press
    // at (5,5) released at (-3,10) fires nothing.
    const bool click = leftPressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    leftPressed_ = false;
    if (click) {
        Fire(OnClick, this);
    }
    QWidget::mouseReleaseEvent(event);
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Aligns the children after the base handler, so docked children follow the new size.
    AlignChildren(this);
}

void SetBounds(QWidget* control, int pxLeft, int pxTop, int pxWidth, int pxHeight) {
    // The coordinates are relative to the parent's client area.
    control->setGeometry(pxLeft, pxTop, pxWidth, pxHeight);
}

} // namespace tavik::components
