#pragma once
// ConvertWorker: one CONVERT command on a thread of its own, so that the window goes on painting,
// moving and answering while a long batch works.
//
// Start copies the entries and the options and runs ConvertBatch on a worker thread. What the
// batch tells its StatusSink there is queued, in order, and handed to the window's own sink on the
// window's thread through the event loop, at most about 30 times a second: every SetState and
// SetFile in the order the batch made them, none left out, and the repaints the batch asked for
// since the last delivery as one repaint. Progress goes the same way (Progressed).
//
// Stop asks the batch to stop: it abandons the file it is on (its new content is discarded, the
// file stays as it was), keeps the files already done and leaves the later ones untouched, and
// ends with the status calls of a normal end. What became of each entry (FileReport) is kept for
// the window's report at the end (Reports). Wait blocks until the batch has ended. Finished is
// emitted on the window's thread once the batch has ended and every status call has been handed
// over; it carries the batch's exception, if it raised one. The destructor stops and waits too,
// without emitting anything.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QTimer>

#include "convert/convert.h"

namespace tavik {

class ConvertWorker : public QObject {
    Q_OBJECT
public:
    // How often, at most, queued status calls and progress reach the window.
    static constexpr int kDeliveriesPerSecond = 30;

    explicit ConvertWorker(StatusSink& windowSink);
    ~ConvertWorker() override;
    ConvertWorker(const ConvertWorker&) = delete;
    ConvertWorker& operator=(const ConvertWorker&) = delete;

    // `force` converts files that are not faithful anyway (BatchControl::Force).
    void Start(std::vector<TargetEntry> entries, ConvertType convertType, EolKind srcEol,
               EolKind dstEol, bool force = false);
    // True from Start until Finished has been emitted.
    bool Running() const { return running_; }
    void Stop() { stop_.store(true, std::memory_order_relaxed); }
    bool StopAsked() const { return stop_.load(std::memory_order_relaxed); }
    // Blocks until the batch has ended, then hands over what is left and emits Finished.
    void Wait();

    // What became of each ticked entry of the last run, in list order; complete once Finished
    // has been emitted.
    const std::vector<FileReport>& Reports() const { return reports_; }

    // Called on the worker thread after each progress report of the batch, when set. The window
    // leaves it empty; a test holds the batch in the middle of a file with it.
    std::function<void(const BatchProgress&)> OnWorkerProgress;

signals:
    void Progressed(const tavik::BatchProgress& progress);
    void Finished(std::exception_ptr error);

private:
    enum class CallKind { State, File, Repaint };
    struct StatusCall {
        CallKind Kind;
        std::string Text;
    };
    class QueueSink;

    void Run(std::uint64_t run, std::vector<TargetEntry> entries, ConvertType convertType,
             EolKind srcEol, EolKind dstEol, bool force);
    void Queue(CallKind kind, const std::string& text);
    void Report(const BatchProgress& progress);
    void Deliver();
    void Complete(std::uint64_t run);

    StatusSink& windowSink_;
    QTimer deliveryTimer_;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    bool running_ = false;
    std::uint64_t run_ = 0;
    std::exception_ptr error_;
    std::vector<FileReport> reports_; // written by the worker thread, read once it has ended

    std::mutex mutex_; // guards what follows
    std::vector<StatusCall> calls_;
    BatchProgress progress_{};
    bool progressChanged_ = false;
};

} // namespace tavik

Q_DECLARE_METATYPE(tavik::BatchProgress)
Q_DECLARE_METATYPE(std::exception_ptr)
