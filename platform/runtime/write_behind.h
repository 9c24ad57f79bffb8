#pragma once
// Writing behind the caller: a block handed over goes to its descriptor on a thread of its own,
// so that the caller fills the next block (the batch converts the next part of the file) while
// the system copies this one into the file. One block is on its way at a time. The thread starts
// with the first block handed over and serves every later file of its owner; it ends with it.
//
// A block handed over stays the caller's to keep unchanged until Wait() returns. Wait() says
// whether every block handed over since the last Wait() was written whole; a short write is
// resumed, a write that moves nothing is EIO, an interrupted one is made again. The thread takes
// no signals: they go to the program's own threads.
//
// Each side spins a little (kSpinMicroseconds) before it sleeps: a block takes some tens of
// microseconds to write or to fill, and on a virtual machine a sleep and its wake-up cost about as
// much again.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

namespace tavik::rtl {

// Writes all of `bytes` to `fd` from its current position; returns 0, or the errno that stopped
// it (EIO for a write that moved nothing).
int WriteWhole(int fd, std::span<const std::uint8_t> bytes) noexcept;

class WriteBehind {
public:
    static constexpr int kSpinMicroseconds = 50;

    WriteBehind() = default;
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Waits until the block handed over last is written; returns 0, or the errno of the first
    // write since the last Wait() that failed (the blocks after it were not written).
    int Wait() noexcept;
    // Hands over `bytes` to be written to `fd`; call only after Wait(). Where no thread can be
    // started, or the process runs on one processor only, the block is written here and now,
    // with the same report from Wait().
    void Hand(int fd, std::span<const std::uint8_t> bytes) noexcept;

private:
    bool Start() noexcept;
    void Serve();
    // Spins until `done()` holds or kSpinMicroseconds have passed; says which.
    template <class Done> static bool SpinUntil(Done&& done) noexcept;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Changed under mutex_; read without it while spinning: a block waits for the thread or is
    // being written.
    std::atomic<bool> pending_ = false;
    // Guarded by mutex_.
    int fd_ = -1;
    std::span<const std::uint8_t> block_;
    bool quit_ = false;
    int error_ = 0;
};

} // namespace tavik::rtl
