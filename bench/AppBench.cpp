// Benchmarks of the paths that grow with the number of tools and need Qt: reading the icon
// cache, building the pop-up menu, and painting a screenful of the tool grid.
#include "KestrixMainForm.h"
#include "SampleTools.h"
#include "ToolGrid.h"
#include "ToolIcons.h"
#include "VirtualGridView.h"
#include "forms/KestrixDebugForm.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>

using namespace kestrix;

namespace {

std::string benchFolder() {
    static const std::string folder = [] {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("kestrix-appbench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string() + "/";
    }();
    return folder;
}

// Writes the cache files of every row once (placeholders: no icon look-up is timed).
void fillCache(const ToolTable& tools) {
    static std::size_t filled = 0;
    for (std::size_t n = filled; n < tools.size(); ++n)
        icons::SaveToolIcons(benchFolder(), "", tools[n][ToolField::ToolHandle]);
    filled = std::max(filled, tools.size());
}

void BM_LoadIconCache(benchmark::State& state) {
    const ToolTable tools = sampleTools(static_cast<int>(state.range(0)));
    fillCache(tools);
    icons::ImageList small, large;
    for (auto _ : state)
        icons::LoadIconCache(benchFolder(), tools, small, large);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadIconCache)
    ->RangeMultiplier(2)
    ->Range(625, 5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_RebuildPopupMenu(benchmark::State& state) {
    TfrmKestrixDebug debug;
    TfrmKestrixMain main(&debug, benchFolder());
    main.tmrStartup->stop();
    main.toolList.assign(sampleTools(static_cast<int>(state.range(0))));
    fillCache(main.tools());
    for (auto _ : state)
        main.RebuildPopupMenu();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RebuildPopupMenu)
    ->RangeMultiplier(2)
    ->Range(625, 5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One repaint of the visible rows of a 947 x 338 configuration window.
void BM_GridRepaint(benchmark::State& state) {
    ToolList tools;
    tools.assign(sampleTools(static_cast<int>(state.range(0))));
    fillCache(tools.rows());
    icons::ImageList small, large;
    icons::LoadIconCache(benchFolder(), tools.rows(), small, large);
    ToolTableModel model(tools);
    model.setStateImages(&small);
    VirtualGridView grid;
    grid.setModel(&model);
    grid.resize(931, 232);
    grid.scrollTo(model.index(static_cast<int>(tools.size()) / 2, 0));
    QPixmap target(grid.size());
    for (auto _ : state)
        grid.render(&target);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GridRepaint)
    ->RangeMultiplier(2)
    ->Range(625, 5000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::o1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchFolder());
    return 0;
}
