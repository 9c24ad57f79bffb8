#pragma once
// The one road from Qt into the program's event handlers.
//
// Every handler runs inside RunEventHandler, which catches whatever leaves it and shows it in
// the application's exception box: caption = the application's title, an error icon, and the
// exception's message with "." appended when its last byte sorts after "." (so "I/O ｴﾗｰ (183)"
// is shown as it is and "ﾌｧｲﾙが見つかりません" gets its period). Beneath the message, as the box's
// informative text, stands the path of the file that an I/O error names, decoded for display
// as the target list shows names, and below it the system's reason where the message does not
// say it ("No space left on device"); Ctrl+C in the box copies them all. The interrupted command is
// abandoned; the program goes on. Qt never sees an exception.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tavik::components {

// The exception box's object name, by which tests find the box among the top-level widgets.
inline constexpr const char* kExceptionBoxName = "TavikExceptionBox";

// Shows the exception box for `message` (UTF-8), as rtl::BoxMessage gives it, with `path` (the file
// system's bytes) beneath it unless it is empty, and on the line below it the system's reason in
// plain words (rtl::SystemReason) unless that is empty; returns once the user has closed it.
void ShowException(std::string_view message, std::string_view path = {},
                   std::string_view reason = {});

// Shows the box for an exception caught elsewhere, such as on another thread.
void ShowException(const std::exception_ptr& error);

// Runs `handler`; true when it returned normally, false when it raised (the box has been shown).
bool RunEventHandler(const std::function<void()>& handler) noexcept;

// Fires an event if a handler is assigned; true unless the handler raised.
template <class Event, class... Args> bool Fire(const Event& event, Args&&... args) {
    if (!event) {
        return true;
    }
    return RunEventHandler([&] { event(std::forward<Args>(args)...); });
}

} // namespace tavik::components
