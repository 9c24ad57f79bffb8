#pragma once
// A file's reads and writes behind its caller: blocks move between a descriptor and memory on a
// thread of their own, in the order they were handed over, so that the caller works on one block
// (the batch converts it) while the system copies the others. Up to kDepth blocks are on their
// way at a time, so that neither side waits for the other at every block, and a caller that
// would wait for a block the thread has not begun moves it itself: on a busy machine, where the
// thread may not get a processor for a while, the caller goes on as if there were no thread.
// The caller never spins; the thread, after a block, looks for the next one for
// kSpinMicroseconds before it sleeps. The thread starts with the first block
// handed over and serves every later file of its owner; it ends with it.
//
// A block handed over stays the worker's until it has moved: the caller neither reads nor
// changes it before WaitFor() its number, or WaitAll(), has returned. A write is resumed where it
// was short, a write that moves nothing is EIO, an interrupted call is made again. After a block
// fails, those behind it do not move and carry the same errno. The thread takes no signals: they
// go to the program's own threads.

#include <array>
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
    static constexpr std::size_t kDepth = 5;
    static constexpr int kSpinMicroseconds = 50;

    // What one block came to, filled in once it has moved.
    struct Moved {
        int Error = 0;         // 0, or the errno that stopped it
        std::size_t Bytes = 0; // for a read: how many came (fewer than asked: the file ended)
    };

    BlockWorker() = default;
    ~BlockWorker();
    BlockWorker(const BlockWorker&) = delete;
    BlockWorker& operator=(const BlockWorker&) = delete;

    // Hands over `bytes` to be written to `fd`, or `into` to be filled from `fd` until it is full
    // or the file ends; `moved` is filled in when it has moved. Returns the block's number, one
    // more than the last one's. At most kDepth blocks may be on their way: wait for one first.
    // Where no thread can be started, or the process runs on one processor only, the block
    // moves here and now.
    std::uint64_t Write(int fd, std::span<const std::uint8_t> bytes, Moved& moved) noexcept;
    std::uint64_t Read(int fd, std::span<std::uint8_t> into, Moved& moved) noexcept;
    // The number of the last block handed over (0: none yet).
    std::uint64_t Last() const noexcept { return handed_.load(std::memory_order_relaxed); }
    // Waits until the block `number` and all before it have moved.
    void WaitFor(std::uint64_t number) noexcept;
    // The errno of the first block that failed since the last WaitAll(), or 0.
    int Failure() noexcept;
    // Waits until every block handed over has moved; returns Failure() and forgets it.
    int WaitAll() noexcept;

private:
    struct Job {
        int Fd = -1;
        std::span<std::uint8_t> Block;
        bool Reading = false;
        Moved* Result = nullptr;
    };

    std::uint64_t Hand(const Job& job) noexcept;
    void MoveNext(std::unique_lock<std::mutex>& lock) noexcept;
    Moved Move(const Job& job) const noexcept;
    bool Start() noexcept;
    void Serve();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable work_; // the thread waits here for a block
    std::condition_variable done_; // the caller waits here for a block to have moved
    // Guarded by mutex_ (handed_ is changed only by the caller, under it).
    std::array<Job, kDepth> jobs_{};        // block n waits in jobs_[n % kDepth]
    std::atomic<std::uint64_t> handed_ = 0; // read without mutex_ while the thread spins
    std::uint64_t started_ = 0;             // blocks the thread or the caller has begun to move
    std::uint64_t moved_ = 0;
    bool moving_ = false;       // one is moving: never two at once, so that they stay in order
    std::uint64_t awaited_ = 0; // the block the caller sleeps for, 0 when it does not
    bool idle_ = false;         // the thread sleeps for want of a block
    bool quit_ = false;
    int failure_ = 0;
};

} // namespace tavik::rtl
