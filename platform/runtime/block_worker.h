#pragma once
// A file's reads and writes behind its caller: one block at a time moves between a descriptor and
// memory on a thread of its own, so that the caller works on the block before (the batch
// converts it) while the system copies this one. The thread starts with the first block handed
// over and serves every later file of its owner; it ends with it.
//
// A block handed over stays the worker's until Wait() returns: the caller neither reads nor
// changes it. A write is resumed where it was short, a write that moves nothing is EIO, an
// interrupted call is made again. The thread takes no signals: they go to the program's own
// threads.
//
// Each side spins a little (kSpinMicroseconds) before it sleeps: a block takes some tens of
// microseconds to move or to fill, and on a virtual machine a sleep and its wake-up cost about as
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

class BlockWorker {
public:
    static constexpr int kSpinMicroseconds = 50;

    // What the blocks since the last Wait() came to.
    struct Moved {
        int Error = 0;         // 0, or the errno of the first that failed (none after it moved)
        std::size_t Bytes = 0; // for a read: how many came (fewer than asked: the file ended)
    };

    BlockWorker() = default;
    ~BlockWorker();
    BlockWorker(const BlockWorker&) = delete;
    BlockWorker& operator=(const BlockWorker&) = delete;

    // Waits until the block handed over last has moved.
    Moved Wait() noexcept;
    // Hands over `bytes` to be written to `fd`; call only after Wait().
    void Write(int fd, std::span<const std::uint8_t> bytes) noexcept;
    // Hands over `into` to be filled from `fd`, until it is full or the file ends; call only
    // after Wait().
    void Read(int fd, std::span<std::uint8_t> into) noexcept;

private:
    void Hand(int fd, std::span<std::uint8_t> block, bool reading) noexcept;
    Moved Move(int fd, std::span<std::uint8_t> block, bool reading) noexcept;
    bool Start() noexcept;
    void Serve();
    // Spins until `done()` holds or kSpinMicroseconds have passed.
    template <class Done> static void SpinUntil(Done&& done) noexcept;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Changed under mutex_, read without it while spinning: a block waits for the thread or is
    // moving.
    std::atomic<bool> pending_ = false;
    // Guarded by mutex_.
    int fd_ = -1;
    std::span<std::uint8_t> block_;
    bool reading_ = false;
    bool quit_ = false;
    Moved moved_;
};

} // namespace tavik::rtl
