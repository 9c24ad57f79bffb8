// The window's worker alone, without a window: the batch on its thread, the status calls and the
// end handed to the window's thread, STOP from the window's thread, an error carried over, a
// worker destroyed while it runs, and a second run. The test command also runs it built with
// ThreadSanitizer, which checks what the two threads share.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include "platform/runtime/io_error.h"
#include "ui/convert_worker.h"

using namespace tavik;

namespace {

namespace fs = std::filesystem;

// kEuc is the content each test file starts with, and kSjis is the exact byte content a converted
// file must have afterwards.
const std::string kEuc = "\xA4\xA2\xA4\xA4\n";
const std::string kSjis = "\x82\xA0\x82\xA2\n\x1A";

// Reads the whole file in binary mode, so newlines are not translated; a file that cannot be
// opened reads as an empty string.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed before Write returns and the file is
    // complete when the batch opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Appends whole units until the length reaches at least `bytes`, so the result can overshoot: a
// 5-byte unit with bytes = 12 gives 15 bytes, and bytes = 0 gives an empty string.
std::string Repeated(const std::string& unit, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text += unit;
    }
    return text;
}

// The window's sink: records every call, and whether it came on the window's thread.
class WindowSink : public StatusSink {
public:
    void SetState(const std::string& text) override { Record("state:" + text); }
    void SetFile(const std::string& text) override { Record("file:" + text); }
    void Repaint() override { Record("repaint"); }
    std::vector<std::string> Calls;
    bool OffThread = false;

private:
    void Record(std::string call) {
        // The flag is sticky: once any call arrives from another thread it stays true, so one
        // stray call fails the test however many correct calls follow.
        OffThread = OffThread || std::this_thread::get_id() != window_;
        Calls.push_back(std::move(call));
    }
    // Captured when the sink is built, so the sink must be constructed on the thread that runs the
    // event loop and stands for the window's thread.
    std::thread::id window_ = std::this_thread::get_id();
};

// The last call other than a repaint (repaints asked for since the last delivery come after it).
std::string LastShown(const WindowSink& sink) {
    // Walks the calls backwards and returns an empty string when there are no calls or only
    // repaints.
    for (auto it = sink.Calls.rbegin(); it != sink.Calls.rend(); ++it) {
        if (*it != "repaint") {
            return *it;
        }
    }
    return {};
}

// Holds the batch on the worker thread at its first report from inside a file, until STOP is
// asked or the gate is released.
class Gate {
public:
    void Attach(ConvertWorker& worker) {
        // The lambda holds its own shared_ptr to State, so the state outlives the Gate while the
        // worker thread may still be inside it; the worker is captured by reference and must
        // outlive its run.
        worker.OnWorkerProgress = [state = state_, &worker](const BatchProgress& progress) {
            // Reports with no bytes done yet pass straight through, so the hold happens only once
            // the batch is inside a file.
            if (progress.BytesDone == 0) {
                return;
            }
            std::unique_lock lock(state->Mutex);
            state->Held = true;
            // The 30-second cap keeps a failed test from holding the worker thread forever.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!state->Released && !worker.StopAsked() &&
                   std::chrono::steady_clock::now() < giveUp) {
                // Stop does not notify Changed, so the loop polls every 2 ms and sees StopAsked
                // without needing Release.
                state->Changed.wait_for(lock, std::chrono::milliseconds(2));
            }
        };
    }
    // Waits with qWait instead of sleeping, so the test thread's event loop keeps delivering the
    // worker's queued calls; it returns false if no hold happens within 30 seconds.
    bool WaitHeld() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < giveUp) {
            {
                const std::lock_guard lock(state_->Mutex);
                if (state_->Held) {
                    return true;
                }
            }
            QTest::qWait(5);
        }
        return false;
    }
    // Wakes the batch after STOP, or lets it go on.
    void Release() {
        const std::lock_guard lock(state_->Mutex);
        state_->Released = true;
        state_->Changed.notify_all();
    }

private:
    struct State {
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Held = false;
        bool Released = false;
    };
    // State is shared with the callback installed by Attach, so it stays alive as long as either
    // side needs it.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ConvertWorkerTest : public QObject {
    Q_OBJECT

private:
    fs::path dir_;

    fs::path File(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        Write(path, bytes);
        return path;
    }

private slots:
    void init() {
        // mkdtemp fills in the XXXXXX in place, giving each test function a fresh directory that
        // cleanup removes afterwards.
        char pattern[] = "/tmp/tavik-worker-XXXXXX";
        QVERIFY(::mkdtemp(pattern) != nullptr);
        dir_ = pattern;
    }
    void cleanup() { fs::remove_all(dir_); }

    void runsTheBatchAndHandsOverEveryStatusCall() {
        const auto a = File("a.txt", kEuc);
        const auto b = File("b.txt", kEuc);
        WindowSink sink;
        ConvertWorker worker(sink);
        QSignalSpy finished(&worker, &ConvertWorker::Finished);
        worker.Start({{a.string(), true}, {b.string(), true}}, 0, 0, 0);
        // Start returns while the batch is still running, so Running must already be true here.
        QVERIFY(worker.Running());
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.size(), 1);
        // Finished carries a std::exception_ptr; a null pointer means the batch ended without an
        // error.
        QVERIFY(!finished.at(0).at(0).value<std::exception_ptr>());
        QVERIFY(!worker.Running());
        QVERIFY(!sink.OffThread);
        // Every state and file call in order; repaints may be merged.
        std::vector<std::string> shown;
        for (const std::string& call : sink.Calls) {
            if (call != "repaint") {
                shown.push_back(call);
            }
        }
        // The state and file calls must arrive in exactly this order: Busy, each file name, an
        // empty name, then Ready.
        QCOMPARE(shown, (std::vector<std::string>{"state: Busy", "file:a.txt", "file:b.txt",
                                                  "file:", "state: Ready"}));
        QCOMPARE(Read(a), kSjis);
        QCOMPARE(Read(b), kSjis);
        // The .bak file must keep the original bytes of the file it backs up.
        QCOMPARE(Read(a.string() + ".bak"), kEuc);
    }

    void stopFromTheWindowAbandonsTheFileAtWork() {
        const auto a = File("a.txt", kEuc);
        const std::string bigText = Repeated(kEuc, 512 * 1024);
        const auto big = File("big.txt", bigText);
        const auto c = File("c.txt", kEuc);
        WindowSink sink;
        ConvertWorker worker(sink);
        Gate gate;
        gate.Attach(worker);
        QSignalSpy finished(&worker, &ConvertWorker::Finished);
        QSignalSpy progressed(&worker, &ConvertWorker::Progressed);
        worker.Start({{a.string(), true}, {big.string(), true}, {c.string(), true}}, 0, 0, 0);
        QVERIFY(gate.WaitHeld());
        // STOP is asked from the test thread while the worker is held; the held loop would already
        // exit on StopAsked, and Release also wakes it.
        worker.Stop();
        gate.Release();
        QVERIFY(finished.wait(30000));
        QVERIFY(!finished.at(0).at(0).value<std::exception_ptr>());
        QVERIFY(progressed.size() >= 1);
        QCOMPARE(Read(a), kSjis);
        // The file that was being converted when STOP came keeps its original bytes and gets no
        // backup, and c.txt, which comes later, is never touched.
        QCOMPARE(Read(big), bigText);
        QVERIFY(!fs::exists(big.string() + ".bak"));
        QCOMPARE(Read(c), kEuc);
        QVERIFY(!fs::exists(c.string() + ".bak"));
        QCOMPARE(LastShown(sink), std::string("state: Ready"));
    }

    void anErrorReachesTheWindow() {
        const auto a = File("a.txt", kEuc);
        WindowSink sink;
        ConvertWorker worker(sink);
        QSignalSpy finished(&worker, &ConvertWorker::Finished);
        // The missing file is second in the batch, so a.txt is converted before the error and
        // stays converted.
        worker.Start({{a.string(), true}, {(dir_ / "missing.txt").string(), true}}, 0, 0, 0);
        QVERIFY(finished.wait(30000));
        const auto error = finished.at(0).at(0).value<std::exception_ptr>();
        QVERIFY(error);
        int code = 0;
        try {
            // The exception is rethrown only to read its type and code; code stays 0 unless an
            // IoError is caught.
            std::rethrow_exception(error);
        } catch (const rtl::IoError& e) {
            code = e.Code();
        }
        QCOMPARE(code, rtl::kErrFileNotFound);
        QCOMPARE(Read(a), kSjis);
    }

    // Wait ends the run at once: Finished is emitted before it returns.
    void waitBlocksUntilTheEnd() {
        const auto a = File("a.txt", Repeated(kEuc, 256 * 1024));
        WindowSink sink;
        ConvertWorker worker(sink);
        QSignalSpy finished(&worker, &ConvertWorker::Finished);
        worker.Start({{a.string(), true}}, 0, 0, 0);
        // Wait is called with no event loop running, so a Finished count of 1 afterwards shows the
        // signal was emitted before Wait returned.
        worker.Wait();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!worker.Running());
        QCOMPARE(LastShown(sink), std::string("state: Ready"));
        QVERIFY(fs::exists(a.string() + ".bak"));
    }

    // A worker destroyed during a run stops the batch and waits for it, emitting nothing.
    void destroyedWhileRunningStopsAndWaits() {
        const std::string bigText = Repeated(kEuc, 512 * 1024);
        const auto big = File("big.txt", bigText);
        WindowSink sink;
        int finished = 0;
        {
            ConvertWorker worker(sink);
            Gate gate;
            gate.Attach(worker);
            QObject::connect(&worker, &ConvertWorker::Finished, [&] { ++finished; });
            worker.Start({{big.string(), true}}, 0, 0, 0);
            QVERIFY(gate.WaitHeld());
        }
        // Delivers anything already queued, so a Finished posted before the destruction would be
        // counted here.
        QCoreApplication::processEvents();
        QCOMPARE(finished, 0);
        QCOMPARE(Read(big), bigText);
        QVERIFY(!fs::exists(big.string() + ".bak"));
    }

    void startsAgainAfterARun() {
        const auto a = File("a.txt", kEuc);
        const auto b = File("b.txt", kEuc);
        WindowSink sink;
        ConvertWorker worker(sink);
        QSignalSpy finished(&worker, &ConvertWorker::Finished);
        worker.Start({{a.string(), true}}, 0, 0, 0);
        QVERIFY(finished.wait(30000));
        // The same worker is started a second time after its first run has finished.
        worker.Start({{b.string(), true}}, 0, 0, 0);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.size(), 2);
        QCOMPARE(Read(a), kSjis);
        QCOMPARE(Read(b), kSjis);
    }
};

} // namespace

// QTEST_GUILESS_MAIN provides a QCoreApplication, so the worker and the spies get an event loop
// without any window.
QTEST_GUILESS_MAIN(ConvertWorkerTest)
#include "convert_worker_test.moc"
