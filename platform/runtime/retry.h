#pragma once
// System calls that a signal interrupts are made again: an interrupted call is never a failure.

#include <cerrno>

namespace tavik::rtl {

template <class Call> auto RetryOnInterrupt(Call&& call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

} // namespace tavik::rtl
