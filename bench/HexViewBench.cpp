// SPDX-License-Identifier: MIT
// The Image window's hex view over the largest chip's image (256 KiB): a full
// repaint at 800x600, where it is and after a scroll, and a find of a pattern
// near the image's end, as hex bytes and as text.

#include "ui/HexView.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kImageBytes = 262144;

const std::vector<uint8_t>& RandomImage() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes(kImageBytes);
        std::mt19937 random(1);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        return bytes;
    }();
    return image;
}

// A view of 800x600 over the random image, the file giving its first half,
// with a difference on every 64th byte.
struct SBenchView {
    SBenchView() {
        view.resize(800, 600);
        view.SetBytes(RandomImage(), std::vector<bool>(kImageBytes / 2, true));
        std::vector<int> differences;
        for (int address = 0; address < static_cast<int>(kImageBytes); address += 64) {
            differences.push_back(address);
        }
        view.SetHighlights(differences);
        view.show();
        QApplication::processEvents();
        view.GoTo(static_cast<int>(kImageBytes / 2 - 8 * 16));
    }

    CHexView view;
    QImage target{800, 600, QImage::Format_ARGB32_Premultiplied};
};

void BM_Repaint256KiB(benchmark::State& state) {
    SBenchView bench;
    for (auto _ : state) {
        bench.view.render(&bench.target);
        benchmark::DoNotOptimize(bench.target.constBits());
    }
}
BENCHMARK(BM_Repaint256KiB)->Unit(benchmark::kMillisecond);

void BM_ScrollPageAndRepaint256KiB(benchmark::State& state) {
    SBenchView bench;
    QScrollBar& scroll = *bench.view.verticalScrollBar();
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % (scroll.maximum() / scroll.pageStep());
        scroll.setValue(page * scroll.pageStep());
        bench.view.render(&bench.target);
        benchmark::DoNotOptimize(bench.target.constBits());
    }
}
BENCHMARK(BM_ScrollPageAndRepaint256KiB)->Unit(benchmark::kMillisecond);

// The pattern sits 32 bytes before the end, so the search reads nearly all.
void FindNearTheEnd(benchmark::State& state, const QByteArray& pattern) {
    std::vector<uint8_t> image = RandomImage();
    std::copy(pattern.begin(), pattern.end(), image.end() - 32);
    CHexView view;
    view.resize(800, 600);
    view.SetBytes(image, {});
    for (auto _ : state) {
        bool wrapped = false;
        if (!view.Find(pattern, 0, wrapped)) {
            state.SkipWithError("the pattern was not found");
        }
        benchmark::DoNotOptimize(view.Cursor());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImageBytes));
}

void BM_FindHex256KiB(benchmark::State& state) {
    QString error;
    FindNearTheEnd(state, CHexView::ParseHexBytes(QStringLiteral("A0 FF 12 34 56"), error));
}
BENCHMARK(BM_FindHex256KiB)->Unit(benchmark::kMicrosecond);

void BM_FindText256KiB(benchmark::State& state) {
    FindNearTheEnd(state, QByteArrayLiteral("serial number"));
}
BENCHMARK(BM_FindText256KiB)->Unit(benchmark::kMicrosecond);

} // namespace

// A main of its own: the view needs a QApplication, without a display.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
