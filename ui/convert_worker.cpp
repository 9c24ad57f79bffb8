/*
 * Runs a batch on a worker thread and carries what it reports back to the window's thread. On the
 * worker, QueueSink and Report write status calls and the latest progress under mutex_, and
 * deliveryTimer_ drains them through Deliver on the window's thread. Complete is reached either by
 * the call queued at the end of Run or by Wait. It joins the thread, hands over what is left and
 * emits Finished, and run_ ties each end to its own Start.
 */
#include "convert_worker.h"

#include <utility>

namespace tavik {

// The batch's sink on the worker thread: every call joins the queue.
class ConvertWorker::QueueSink : public StatusSink {
public:
    explicit QueueSink(ConvertWorker& worker) : worker_(worker) {}
    void SetState(const std::string& text) override { worker_.Queue(CallKind::State, text); }
    void SetFile(const std::string& text) override { worker_.Queue(CallKind::File, text); }
    void Repaint() override { worker_.Queue(CallKind::Repaint, {}); }

private:
    ConvertWorker& worker_;
};

ConvertWorker::ConvertWorker(StatusSink& windowSink) : windowSink_(windowSink) {
    // 1000 / 30 gives a 33 ms interval, because integer division drops the remainder.
    deliveryTimer_.setInterval(1000 / kDeliveriesPerSecond);
    connect(&deliveryTimer_, &QTimer::timeout, this, &ConvertWorker::Deliver);
}

ConvertWorker::~ConvertWorker() {
    Stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ConvertWorker::Start(std::vector<TargetEntry> entries, ConvertType convertType, EolKind srcEol,
                          EolKind dstEol, bool force) {
    // A Start while a batch runs is ignored, and its entries are dropped.
    if (running_) {
        return;
    }
    // The previous run's thread must be joined before thread_ is assigned again, because assigning
    // to a joinable std::thread calls std::terminate.
    if (thread_.joinable()) {
        thread_.join();
    }
    stop_.store(false, std::memory_order_relaxed);
    error_ = nullptr;
    reports_.clear();
    progress_ = {};
    progressChanged_ = false;
    running_ = true;
    // Each Start gets a new number. A queued Complete from an older run then sees a different run_
    // and returns.
    ++run_;
    deliveryTimer_.start();
    thread_ = std::thread(&ConvertWorker::Run, this, run_, std::move(entries), convertType, srcEol,
                          dstEol, force);
}

// On the worker thread. The end is announced through the event loop, as the status calls are.
void ConvertWorker::Run(std::uint64_t run, std::vector<TargetEntry> entries,
                        ConvertType convertType, EolKind srcEol, EolKind dstEol, bool force) {
    QueueSink sink(*this);
    BatchControl control;
    control.Stop = &stop_;
    control.Force = force;
    // Only this thread writes them until it ends; the window reads them after the join.
    control.OnFile = [this](const FileReport& report) { reports_.push_back(report); };
    control.OnProgress = [this](const BatchProgress& progress) { Report(progress); };
    try {
        ConvertBatch(entries, convertType, srcEol, dstEol, sink, control);
    } catch (...) {
        error_ = std::current_exception();
    }
    // Queued onto this object's thread, so the join, the final delivery and Finished happen there
    // and not on the worker.
    QMetaObject::invokeMethod(
        this, [this, run] { Complete(run); }, Qt::QueuedConnection);
}

void ConvertWorker::Queue(CallKind kind, const std::string& text) {
    const std::lock_guard lock(mutex_);
    calls_.push_back({kind, text});
}

void ConvertWorker::Report(const BatchProgress& progress) {
    {
        const std::lock_guard lock(mutex_);
        progress_ = progress;
        progressChanged_ = true;
    }
    if (OnWorkerProgress) {
        OnWorkerProgress(progress);
    }
}

// On the window's thread.
void ConvertWorker::Deliver() {
    std::vector<StatusCall> calls;
    BatchProgress progress{};
    bool progressChanged = false;
    {
        const std::lock_guard lock(mutex_);
        // Swapping takes every queued call at once and leaves calls_ empty, so the lock is held
        // only for the copy.
        calls.swap(calls_);
        progress = progress_;
        // Reading and clearing the flag together means each progress report is emitted at most
        // once.
        progressChanged = std::exchange(progressChanged_, false);
    }
    bool repaint = false;
    for (const StatusCall& call : calls) {
        switch (call.Kind) {
        case CallKind::State:
            windowSink_.SetState(call.Text);
            break;
        case CallKind::File:
            windowSink_.SetFile(call.Text);
            break;
        case CallKind::Repaint:
            // However many repaints were queued, they become one, done after every text has been
            // set.
            repaint = true;
            break;
        }
    }
    if (repaint) {
        windowSink_.Repaint();
    }
    if (progressChanged) {
        emit Progressed(progress);
    }
}

void ConvertWorker::Wait() {
    // With no batch running, Wait returns at once; otherwise the join inside Complete is what
    // blocks.
    if (running_) {
        Complete(run_);
    }
}

void ConvertWorker::Complete(std::uint64_t run) {
    if (!running_ || run != run_) {
        return;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // Once the thread is joined, nothing more can be queued, so this Deliver hands over the last
    // calls before Finished.
    deliveryTimer_.stop();
    Deliver();
    running_ = false;
    emit Finished(error_);
}

} // namespace tavik
