#include "block_worker.h"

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
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Reads into `into` until it is full or the file ends.
BlockWorker::Moved ReadFull(int fd, std::span<std::uint8_t> into) noexcept {
    BlockWorker::Moved moved;
    while (moved.Bytes < into.size()) {
        const ssize_t n = RetryOnInterrupt(
            [&] { return ::read(fd, into.data() + moved.Bytes, into.size() - moved.Bytes); });
        if (n <= 0) {
            moved.Error = n < 0 ? errno : 0;
            break;
        }
        moved.Bytes += static_cast<std::size_t>(n);
    }
    return moved;
}

} // namespace

int WriteWhole(int fd, std::span<const std::uint8_t> bytes) noexcept {
    std::size_t done = 0;
    while (done < bytes.size()) {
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

BlockWorker::~BlockWorker() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

template <class Done> void BlockWorker::SpinUntil(Done&& done) noexcept {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::microseconds(kSpinMicroseconds);
    while (!done()) {
        for (int i = 0; i < 64; ++i) {
            Relax();
        }
        if (Clock::now() >= until) {
            return;
        }
    }
}

BlockWorker::Moved BlockWorker::Wait() noexcept {
    SpinUntil([this] { return !pending_.load(std::memory_order_acquire); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    const Moved moved = moved_;
    moved_ = {};
    return moved;
}

void BlockWorker::Write(int fd, std::span<const std::uint8_t> bytes) noexcept {
    // Never written to: a block to write is only read from.
    Hand(fd, {const_cast<std::uint8_t*>(bytes.data()), bytes.size()}, false);
}

void BlockWorker::Read(int fd, std::span<std::uint8_t> into) noexcept {
    Hand(fd, into, true);
}

BlockWorker::Moved BlockWorker::Move(int fd, std::span<std::uint8_t> block, bool reading) noexcept {
    return reading ? ReadFull(fd, block) : Moved{WriteWhole(fd, block), block.size()};
}

void BlockWorker::Hand(int fd, std::span<std::uint8_t> block, bool reading) noexcept {
    if (!thread_.joinable() && !Start()) {
        const Moved moved = Move(fd, block, reading);
        const std::lock_guard lock(mutex_);
        moved_ = moved_.Error != 0 ? moved_ : moved;
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        fd_ = fd;
        block_ = block;
        reading_ = reading;
        pending_ = true;
    }
    changed_.notify_all();
}

// The thread is started with every signal blocked, which it keeps. On one processor there is
// nothing to overlap: the blocks move in place.
bool BlockWorker::Start() noexcept {
    cpu_set_t processors;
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

void BlockWorker::Serve() {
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
        const std::span<std::uint8_t> block = block_;
        const bool reading = reading_;
        // After a failure the file is abandoned: the blocks after it do not move.
        const bool failed = moved_.Error != 0;
        lock.unlock();
        const Moved moved = failed ? Moved{} : Move(fd, block, reading);
        lock.lock();
        moved_ = failed ? moved_ : moved;
        pending_ = false;
        changed_.notify_all();
    }
}

} // namespace tavik::rtl
