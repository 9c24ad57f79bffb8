// One drop of many files on the main window: the names land in the list, ticked, and the count
// and the scroll range follow. Measured from the drop message, and from the window system's
// drag-enter and drop events with their URL list.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWindow>

#include "platform/shell/drag_drop.h"
#include "ui/UnitMain.h"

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

tavik::TFormMain& Window() {
    static std::unique_ptr<tavik::TFormMain> form = [] {
        auto made = std::make_unique<tavik::TFormMain>();
        made->Show();
        QApplication::processEvents();
        return made;
    }();
    return *form;
}

void EmptyList(tavik::TFormMain& form) {
    form.Btn_CLEARClick(nullptr);
    QApplication::processEvents();
}

void BM_DropMessage(benchmark::State& state) {
    tavik::TFormMain& form = Window();
    const std::vector<std::string> paths = DroppedPaths(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tavik::shell::DeliverDrop(&form, paths);
        state.PauseTiming();
        if (form.TargetBox->Count() != state.range(0)) {
            state.SkipWithError("not every name landed");
            break;
        }
        EmptyList(form);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DropMessage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DesktopDropEvent(benchmark::State& state) {
    tavik::TFormMain& form = Window();
    QMimeData data;
    data.setData("text/uri-list", UriList(DroppedPaths(static_cast<int>(state.range(0)))));
    const QPoint pxAt = form.TargetBox->geometry().center();
    for (auto _ : state) {
        QDragEnterEvent enter(pxAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.windowHandle(), &enter);
        QDropEvent drop(pxAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.windowHandle(), &drop);
        state.PauseTiming();
        if (form.TargetBox->Count() != state.range(0)) {
            state.SkipWithError("not every name landed");
            break;
        }
        EmptyList(form);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DesktopDropEvent)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
