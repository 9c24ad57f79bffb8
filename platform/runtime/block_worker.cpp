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

// Tells the processor that this thread waits in a loop.
inline void Relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins while `waiting()` holds, at most kSpinMicroseconds.
template <class Waiting> void SpinWhile(Waiting&& waiting) noexcept {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::microseconds(BlockWorker::kSpinMicroseconds);
    while (waiting()) {
        for (int i = 0; i < 64; ++i) {
            Relax();
        }
        if (Clock::now() >= until) {
            return;
        }
    }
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
        work_.notify_one();
        thread_.join();
    }
}

std::uint64_t BlockWorker::Write(int fd, std::span<const std::uint8_t> bytes,
                                 Moved& moved) noexcept {
    // Never written to: a block to write is only read from.
    return Hand({fd, {const_cast<std::uint8_t*>(bytes.data()), bytes.size()}, false, &moved});
}

std::uint64_t BlockWorker::Read(int fd, std::span<std::uint8_t> into, Moved& moved) noexcept {
    return Hand({fd, into, true, &moved});
}

BlockWorker::Moved BlockWorker::Move(const Job& job) const noexcept {
    return job.Reading ? ReadFull(job.Fd, job.Block)
                       : Moved{WriteWhole(job.Fd, job.Block), job.Block.size()};
}

std::uint64_t BlockWorker::Hand(const Job& job) noexcept {
    if (!thread_.joinable() && !Start()) {
        const std::lock_guard lock(mutex_);
        *job.Result = failure_ != 0 ? Moved{failure_, 0} : Move(job);
        failure_ = failure_ != 0 ? failure_ : job.Result->Error;
        started_ = moved_ = ++handed_;
        return handed_;
    }
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        jobs_[handed_ % kDepth] = job;
        ++handed_;
        wake = idle_;
    }
    if (wake) {
        work_.notify_one();
    }
    return handed_;
}

// Moves the next block, with mutex_ held by `lock` and no block moving; returns with it held.
void BlockWorker::MoveNext(std::unique_lock<std::mutex>& lock) noexcept {
    const Job job = jobs_[started_ % kDepth];
    ++started_;
    moving_ = true;
    const int failure = failure_;
    lock.unlock();
    const Moved moved = failure != 0 ? Moved{failure, 0} : Move(job);
    lock.lock();
    *job.Result = moved;
    failure_ = failure_ != 0 ? failure_ : moved.Error;
    moving_ = false;
    ++moved_;
}

// The caller does not sleep while a block waits that the thread has not begun: it moves it
// itself. On a busy machine the thread may get no processor for a while; the caller then goes on
// as if there were none, and the blocks still move one at a time, in order.
void BlockWorker::WaitFor(std::uint64_t number) noexcept {
    std::unique_lock lock(mutex_);
    while (moved_ < number) {
        if (!moving_ && started_ < handed_) {
            MoveNext(lock);
            continue;
        }
        awaited_ = number;
        done_.wait(lock);
    }
    awaited_ = 0;
    const bool wake = idle_ && started_ < handed_;
    lock.unlock();
    if (wake) {
        work_.notify_one();
    }
}
int BlockWorker::Failure() noexcept {
    const std::lock_guard lock(mutex_);
    return failure_;
}

int BlockWorker::WaitAll() noexcept {
    WaitFor(handed_);
    const std::lock_guard lock(mutex_);
    const int failure = failure_;
    failure_ = 0;
    return failure;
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

// After each block the thread looks for the next one for a while before it sleeps: on a virtual
// machine a sleep and its wake-up cost longer than the caller takes to fill a block.
void BlockWorker::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (started_ == handed_ && !quit_) {
            const std::uint64_t started = started_;
            lock.unlock();
            SpinWhile([&] { return handed_.load(std::memory_order_relaxed) == started; });
            lock.lock();
        }
        while ((moving_ || started_ == handed_) && !quit_) {
            idle_ = true;
            work_.wait(lock);
            idle_ = false;
        }
        if (quit_) {
            return; // the owner has waited for every block
        }
        MoveNext(lock);
        if (awaited_ != 0 && moved_ >= awaited_) {
            done_.notify_one();
        }
    }
}

} // namespace tavik::rtl
