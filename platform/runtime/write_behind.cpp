/*
 * Runs one worker thread that writes one handed-over block at a time to a descriptor while the
 * caller prepares the next. Hand publishes the descriptor, the block and pending_ under mutex_,
 * then wakes the thread. Serve writes the block with WriteWhole, records the first error and
 * clears pending_. Wait spins, then sleeps until pending_ is clear, and returns and resets that
 * error. Both sides spin briefly on pending_ before they block on changed_.
 */
#include "write_behind.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <unistd.h>

#include "retry.h"

namespace tavik::rtl {
namespace {

// Tells the processor that this thread waits in a loop.
inline void Relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    // On processors other than x86 and AArch64 the loop spins without a hint.
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

int WriteWhole(int fd, std::span<const std::uint8_t> bytes) noexcept {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Each pass resumes at `done`: a first write of 600 of 1000 bytes is followed by a write
        // of the remaining 400.
        const ssize_t n =
            RetryOnInterrupt([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
        if (n <= 0) {
            // A write that moves nothing would be made again forever: it is an I/O error.
            return n < 0 ? errno : EIO;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

WriteBehind::~WriteBehind() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

template <class Done> bool WriteBehind::SpinUntil(Done&& done) noexcept {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::microseconds(kSpinMicroseconds);
    for (;;) {
        // The clock is read once per 64 checks, which keeps its cost out of the tight loop; after
        // the deadline, done() gets one last look.
        for (int i = 0; i < 64; ++i) {
            if (done()) {
                return true;
            }
            Relax();
        }
        if (Clock::now() >= until) {
            return done();
        }
    }
}

int WriteBehind::Wait() noexcept {
    SpinUntil([this] { return !pending_.load(std::memory_order_acquire); });
    std::unique_lock lock(mutex_);
    // The spin only shortens the wait; the condition wait under the lock is what orders the read
    // of error_ after the thread's store.
    changed_.wait(lock, [this] { return !pending_; });
    const int error = error_;
    error_ = 0;
    return error;
}

void WriteBehind::Hand(int fd, std::span<const std::uint8_t> bytes) noexcept {
    // Without a thread, the error is merged as the thread would merge it: the first failure since
    // the last Wait() is the one kept.
    if (!thread_.joinable() && !Start()) {
        const int error = WriteWhole(fd, bytes);
        const std::lock_guard lock(mutex_);
        if (error_ == 0) {
            error_ = error;
        }
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        fd_ = fd;
        block_ = bytes;
        pending_ = true;
    }
    changed_.notify_all();
}

// The thread is started with every signal blocked, which it keeps. On one processor there is
// nothing to overlap: the blocks are written in place.
bool WriteBehind::Start() noexcept {
    cpu_set_t processors;
    // If the affinity cannot be read, the thread is tried anyway.
    if (::sched_getaffinity(0, sizeof processors, &processors) == 0 && CPU_COUNT(&processors) < 2) {
        return false;
    }
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = true;
    try {
        thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
        started = false;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

void WriteBehind::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        lock.unlock();
        SpinUntil([this] { return pending_.load(std::memory_order_acquire); });
        lock.lock();
        changed_.wait(lock, [this] { return pending_ || quit_; });
        if (quit_) {
            return;
        }
        const int fd = fd_;
        const std::span<const std::uint8_t> block = block_;
        // Read under the lock together with the block, so the decision matches the error state as
        // of this block.
        const bool failed = error_ != 0;
        lock.unlock();
        // After a failure the file is abandoned: the blocks after it are dropped.
        const int error = failed ? 0 : WriteWhole(fd, block);
        lock.lock();
        if (error_ == 0) {
            error_ = error;
        }
        // Cleared only after error_ is stored, so a Wait() that sees no pending block also sees
        // this block's result.
        pending_ = false;
        changed_.notify_all();
    }
}

} // namespace tavik::rtl
