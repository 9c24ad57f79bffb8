// Drawing one preview page: the first page and the last page of a 4 GiB sparse file take the
// same time, because a page reads only its own block.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "offscreen.h"
#include "preview/UnitPrev.h"

namespace {

constexpr std::int64_t kFileBytes = (std::int64_t{1} << 32) + 1000;

// A 4 GiB sparse file whose first and last 1000 bytes are the same text, so that the first and
// the last full page draw the same bytes; and a preview window to draw it in.
struct PreviewBench {
    QTemporaryDir dir;
    std::string path = dir.filePath("sparse.bin").toStdString();
    std::unique_ptr<tavik::TFormPrev> form;

    PreviewBench() {
        WriteText(std::ofstream(path, std::ios::binary));
        std::filesystem::resize_file(path, kFileBytes - 1000);
        WriteText(std::ofstream(path, std::ios::binary | std::ios::app));
        form = std::make_unique<tavik::TFormPrev>();
        form->FileName = path;
        form->SetupPages();
        form->DrawPage(); // fonts and glyph caches, once, before any timing
    }

    static void WriteText(std::ofstream&& out) {
        for (int i = 0; i < 1000; ++i) {
            out.put(static_cast<char>(i % 16 == 15 ? '\n' : 'a' + i % 26));
        }
    }
};

PreviewBench* bench = nullptr;

void DrawPage(benchmark::State& state, std::int64_t page) {
    bench->form->Page = page;
    for (auto _ : state) {
        bench->form->DrawPage();
        benchmark::DoNotOptimize(bench->form->PageBytes);
    }
    state.counters["page_bytes"] = bench->form->PageBytes;
}

void BM_DrawFirstPage(benchmark::State& state) {
    DrawPage(state, 1);
}
void BM_DrawLastFullPage(benchmark::State& state) {
    DrawPage(state, kFileBytes / 512);
}
void BM_DrawLastPage(benchmark::State& state) {
    DrawPage(state, kFileBytes / 512 + 1);
}

BENCHMARK(BM_DrawFirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLastFullPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLastPage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    tavik::bench::PreferOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PreviewBench fixture;
    bench = &fixture;
    benchmark::RunSpecifiedBenchmarks();
    bench = nullptr;
    benchmark::Shutdown();
    return 0;
}
