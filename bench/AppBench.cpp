#include "../tests/helpers/FindChild.h"
// Benchmarks of the paths that grow with the number of tools and need Qt: reading the icon
// cache, building the pop-up menu, and painting a screenful of the tool grid.
#include "SampleTools.h"
#include "app/Dialogs.h"
#include "app/FilterableMenu.h"
#include "app/KestrixMainForm.h"
#include "app/OutputWindow.h"
#include "app/ToolGrid.h"
#include "app/VirtualGridView.h"
#include "app/forms/KestrixAddEditToolForm.h"
#include "app/forms/KestrixDebugForm.h"
#include "icons/IconCache.h"
#include "icons/ToolIcons.h"
#include <QPushButton>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <malloc.h>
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

// The process's resident memory now, in KiB.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Writes the cache files of every row once (placeholders: no icon look-up is timed).
void fillCache(const ToolTable& tools) {
    static std::size_t filled = 0;
    for (std::size_t n = filled; n < tools.size(); ++n)
        icons::SaveToolIcons(benchFolder(), "", tools[n][ToolField::ToolHandle], {});
    filled = std::max(filled, tools.size());
}

// A main form holding `tools`, whose start-up timer never pops the menu up.
struct BenchForm {
    explicit BenchForm(ToolTable tools) : main(context, debug, benchFolder()) {
        child<QTimer>(&main, "tmrStartup")->stop();
        main.toolList().assign(std::move(tools));
    }
    LaunchContext context;
    TfrmKestrixDebug debug{context};
    TfrmKestrixMain main;
};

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
    BenchForm form(sampleTools(static_cast<int>(state.range(0))));
    fillCache(form.main.tools());
    for (auto _ : state)
        form.main.RebuildPopupMenu();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RebuildPopupMenu)
    ->RangeMultiplier(2)
    ->Range(625, 5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The pop-up run's one build: every entry is new.
void BM_FirstPopupMenu(benchmark::State& state) {
    const ToolTable tools = sampleTools(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchForm form(tools);
            state.ResumeTiming();
            form.main.RebuildPopupMenu();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FirstPopupMenu)
    ->RangeMultiplier(2)
    ->Range(625, 5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

// One configuration command on a 4999-row table in a shown configuration window, menu rebuild
// included: the dialog is answered at once and the question with Yes, so only Kestrix's own
// work is timed. Each iteration undoes its change outside the timing, so the table size stays.
enum class Command { Add, Edit, Duplicate, MoveUp, Remove };

void BM_Command(benchmark::State& state) {
    const auto command = static_cast<Command>(state.range(0));
    const int rows = 4999;
    BenchForm form(sampleTools(rows));
    TfrmKestrixMain& main = form.main;
    for (const ToolRow& row : main.tools())
        main.HandleGenerator1().RegisterHandle(
            static_cast<THandleGenerator::THandle>(std::stoul(row[ToolField::ToolHandle])));
    fillCache(main.tools());
    main.RebuildPopupMenu();
    main.ConfigureKestrix1Click();
    dialogs::setPromptHandler([](const dialogs::Prompt&) { return dialogs::Answer::Yes; });
    const auto answerDialog = [] {
        dialogs::queueDialogDriver(
            [](QDialog* d) { static_cast<TfrmKestrixAddEditTool*>(d)->btnOKClick(); });
    };
    for (auto _ : state) {
        state.PauseTiming();
        child<VirtualGridView>(&main, "vstTools")->selectRow(rows / 2);
        if (command == Command::Add || command == Command::Edit)
            answerDialog();
        state.ResumeTiming();
        switch (command) {
        case Command::Add:
            main.btnAddToolClick(child<QPushButton>(&main, "btnAddTool"));
            break;
        case Command::Edit:
            main.btnEditToolClick();
            break;
        case Command::Duplicate:
            main.btnDuplicateToolClick();
            break;
        case Command::MoveUp:
            main.btnMoveUpClick();
            break;
        case Command::Remove:
            main.btnRemoveToolClick();
            break;
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (command == Command::Add || command == Command::Duplicate)
            main.toolList().remove(main.toolList().size() - 1);
        else if (command == Command::Remove)
            main.toolList().append(sampleTools(1)[0]);
        state.ResumeTiming();
    }
    dialogs::setPromptHandler({});
    main.hide();
}
BENCHMARK(BM_Command)
    ->ArgName("add0_edit1_dup2_up3_remove4")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond);

// One keystroke typed into the shown pop-up menu of 5000 tools: the filter pass, the layout
// and the repaint. The typed texts keep all, some or one of the entries.
void BM_FilterKeystroke(benchmark::State& state) {
    static const char* const typed[] = {"o", "number 1", "number 4321"};
    const char* text = typed[state.range(0)];
    BenchForm form(sampleTools(5000));
    TfrmKestrixMain& main = form.main;
    fillCache(main.tools());
    main.RebuildPopupMenu();
    auto* menu = static_cast<FilterableMenu*>(child<QMenu>(&main, "pmMain"));
    menu->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    const auto type = [menu](int key, const QString& letter) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, letter);
        QCoreApplication::sendEvent(menu, &press);
        menu->repaint();
    };
    for (auto _ : state) {
        state.PauseTiming();
        const QString all = QString::fromLatin1(text);
        for (qsizetype i = 0; i + 1 < all.size(); ++i)
            type(Qt::Key_A, all.mid(i, 1));
        state.ResumeTiming();
        type(Qt::Key_A, all.right(1)); // the keystroke that is timed
        state.PauseTiming();
        type(Qt::Key_Escape, {});
        state.ResumeTiming();
    }
    menu->hide();
}
BENCHMARK(BM_FilterKeystroke)
    ->ArgName("o0_number1_1_number4321_2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

// One repaint of the visible rows of a 947 x 338 configuration window.
void BM_GridRepaint(benchmark::State& state) {
    ToolList tools;
    tools.assign(sampleTools(static_cast<int>(state.range(0))));
    fillCache(tools.rows());
    icons::ImageList small, large;
    icons::LoadIconCache(benchFolder(), tools.rows(), small, large);
    const WineContext noWine;
    ToolTableModel model(tools, noWine);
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

// "Add Tools From zarvo Compiler..." on a host list of N slots (distinct programs, as a
// hostile or huge tools.ini has them), icons drawn and the menu rebuilt: the whole command
// as the user waits for it. Each iteration starts from an empty list.
void BM_ImportHostTools(benchmark::State& state) {
    const auto slotCount = static_cast<int>(state.range(0));
    const std::string ide = benchFolder() + "ide/";
    std::filesystem::create_directories(ide);
    {
        std::ofstream file(ide + "tools.ini", std::ios::binary);
        file << "[Tools]\r\nCount=" << slotCount << "\r\n";
        for (int i = 0; i < slotCount; ++i)
            file << "File" << i << "=/opt/ide/tools/tool" << i << ".exe\r\nName" << i << "=Tool "
                 << i << "\r\nParameters" << i << "=\"%HEX_FILE_NAME\"\r\n";
    }
    BenchForm form({});
    TfrmKestrixMain& main = form.main;
    main.ConfigureKestrix1Click();
    dialogs::setOpenFileHandler(
        [&](const dialogs::OpenFileRequest&) { return QString::fromStdString(ide + "ide.exe"); });
    dialogs::setPromptHandler([](const dialogs::Prompt&) { return dialogs::Answer::Ok; });
    for (auto _ : state) {
        state.PauseTiming();
        main.toolList().assign({}, makeToolHandleGenerator());
        state.ResumeTiming();
        main.btnAddToolsFromZarvoCompilerClick();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(main.tools().size());
    dialogs::setOpenFileHandler({});
    dialogs::setPromptHandler({});
    main.hide();
}
BENCHMARK(BM_ImportHostTools)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// "Rebuild Icon Cache" on a list of real, varied tools: this system's programs (desktop
// entries and MIME icons), a Windows program with icons, icon files. The first run also
// indexes the session's desktop entries, once, as a real run does.
std::vector<icons::IconJob> variedIconJobs(std::size_t count) {
    std::vector<std::string> sources = {KESTRIX_FIXTURES "/icons/tool.exe",
                                        KESTRIX_FIXTURES "/icons/first.ico",
                                        KESTRIX_FIXTURES "/icons/second.ico", "/no/such/tool"};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/bin", error)) {
        if (sources.size() >= 400)
            break;
        sources.push_back(entry.path().string());
    }
    std::vector<icons::IconJob> jobs;
    for (std::size_t n = 0; n < count; ++n)
        jobs.push_back({sources[n % sources.size()], std::to_string(n + 1)});
    return jobs;
}

void BM_RebuildIconCache(benchmark::State& state) {
    const auto jobs = variedIconJobs(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        icons::SaveToolIcons(benchFolder(), jobs, {});
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RebuildIconCache)
    ->Arg(500)
    ->Arg(5000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same into an empty cache: every file written (the first rebuild, or one after the
// cache folder was deleted).
void BM_RebuildIconCacheFromEmpty(benchmark::State& state) {
    const auto jobs = variedIconJobs(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(benchFolder() + "IconCache");
        state.ResumeTiming();
        icons::SaveToolIcons(benchFolder(), jobs, {});
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RebuildIconCacheFromEmpty)
    ->Arg(500)
    ->Arg(5000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A tool's output arriving in the window, in the 64 KiB pieces kestrix-run reads: compiler
// messages (each with a place, so links are found too) on both streams. Bytes per second in
// all, and the longest single piece (what the GUI thread is held up by) as stall_ms.
void BM_OutputWindow(benchmark::State& state) {
    std::string piece;
    for (int n = 0; piece.size() < 64 * 1024 - 80; ++n)
        piece += "src/module" + std::to_string(n % 97) + ".c:" + std::to_string(n + 1) +
                 ":5: warning: unused variable 'x' [-Wunused-variable]\n";
    const auto bytes = static_cast<std::size_t>(state.range(0)) << 20;
    double longest = 0;
    long grown = 0;
    for (auto _ : state) {
        OutputWindow window(QStringLiteral("Build"), {});
        window.show();
        QCoreApplication::processEvents();
        ::malloc_trim(0); // what an earlier window freed is not counted as this one's
        const long idle = residentKiB();
        OutputEvent started;
        started.kind = OutputEvent::Kind::StepStarted;
        started.step = 1;
        started.program = "/usr/bin/make";
        window.add(started);
        OutputEvent output;
        output.step = 1;
        output.bytes = piece;
        // A turn of the event loop as the window's reader has it: what arrived, up to 1 MiB
        // in 64 KiB reads, handed over, then the event loop's own work (showing text,
        // painting, links on screen). The longest turn is what the user waits for.
        constexpr std::size_t kTurn = 1u << 20;
        for (std::size_t sent = 0; sent < bytes;) {
            const auto begin = std::chrono::steady_clock::now();
            for (const std::size_t turnEnd = sent + kTurn; sent < std::min(turnEnd, bytes);
                 sent += piece.size()) {
                output.stream =
                    sent / piece.size() % 2 ? OutputEvent::Stream::Err : OutputEvent::Stream::Out;
                window.add(output);
            }
            QCoreApplication::processEvents();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - begin)
                                            .count());
            grown = std::max(grown, residentKiB() - idle);
        }
        while (window.waiting()) {
            const auto begin = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - begin)
                                            .count());
        }
        grown = std::max(grown, residentKiB() - idle);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["stall_ms"] = longest;
    state.counters["grown_mib"] = static_cast<double>(grown) / 1024;
}
BENCHMARK(BM_OutputWindow)->Arg(4)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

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
