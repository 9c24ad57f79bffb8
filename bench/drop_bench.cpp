// One drop of many files on the main window: the names land in the list, ticked, and the count
// and the scroll range follow. Measured from the drop message, and from the window system's
// drag-enter and drop events with their URL list.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWindow>

#include "main_window.h"
#include "offscreen.h"
#include "platform/shell/drag_drop.h"

namespace {

std::vector<std::string> DroppedPaths(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back("/home/user/documents/japanese/project-" + std::to_string(i % 97) +
                        "/text-file-" + std::to_string(i) + ".txt");
    }
    return paths;
}

QByteArray UriList(const std::vector<std::string>& paths) {
    QByteArray list;
    for (const std::string& path : paths) {
        list += "file://" + QByteArray::fromStdString(path).toPercentEncoding("/._-") + "\r\n";
    }
    return list;
}

// Outside the timing: skips the benchmark unless every dropped name landed, else empties the
// list for the next drop. Returns whether the names landed.
bool LandedAndCleared(benchmark::State& state, tavik::TFormMain& form) {
    state.PauseTiming();
    if (form.TargetBox->Count() != state.range(0)) {
        state.SkipWithError("not every name landed");
        return false;
    }
    form.Btn_CLEARClick(nullptr);
    QApplication::processEvents();
    state.ResumeTiming();
    return true;
}

void BM_DropMessage(benchmark::State& state) {
    tavik::TFormMain& form = tavik::bench::ShownMainWindow();
    const std::vector<std::string> paths = DroppedPaths(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tavik::shell::DeliverDrop(&form, paths);
        if (!LandedAndCleared(state, form)) {
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DropMessage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DesktopDropEvent(benchmark::State& state) {
    tavik::TFormMain& form = tavik::bench::ShownMainWindow();
    QMimeData data;
    data.setData("text/uri-list", UriList(DroppedPaths(static_cast<int>(state.range(0)))));
    const QPoint pxAt = form.TargetBox->geometry().center();
    for (auto _ : state) {
        QDragEnterEvent enter(pxAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.windowHandle(), &enter);
        QDropEvent drop(pxAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.windowHandle(), &drop);
        if (!LandedAndCleared(state, form)) {
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DesktopDropEvent)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    tavik::bench::PreferOffscreenPlatform();
    QApplication app(argc, argv);
    const tavik::bench::MainWindowScope window;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
