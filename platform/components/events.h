#pragma once
// The event types of the component layer, and Bind, which turns a form's method into a handler.
//
// A component holds its events as public members (`OnClick`, `OnMouseDown`); a form assigns
// them in its constructor: `Btn_CONV->OnClick = Bind(this, &TFormMain::Btn_CONVClick);`.
// Components fire them only through Fire() (event_dispatch.h), so that no exception a handler
// raises ever crosses Qt's event loop.

#include <functional>
#include <utility>

#include <QFlags>
#include <QObject>

namespace tavik::components {

using TObject = QObject;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftFlag : unsigned {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
};
Q_DECLARE_FLAGS(TShiftState, TShiftFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

// What happens to a form once its FormClose handler has returned.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

// A handler that calls `method` on `object` with the event's arguments.
template <class Object, class Method> auto Bind(Object* object, Method method) {
    return [object, method](auto&&... args) {
        (object->*method)(std::forward<decltype(args)>(args)...);
    };
}

} // namespace tavik::components
