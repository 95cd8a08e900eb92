#include "../tests/helpers/DeviceTree.h"
#include "SampleTools.h"
#include "core/OutputProblems.h"
#include "core/ProjectTools.h"
#include "core/Settings.h"
#include "core/ShowWhen.h"
#include "core/ToolList.h"
#include "handles/FuncClasses.h"
#include "orchestration/ProjectToolsFile.h"
#include "platform/Files.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>

using namespace kestrix;

namespace {

SettingsData tableOf(int rows) {
    SettingsData data;
    data.width = 947;
    data.height = 338;
    data.tools = sampleTools(rows);
    return data;
}

std::string tempSettingsFile(const SettingsData& data) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kestrix-bench-" + std::to_string(::getpid()) + ".ini"))
                                 .string();
    IniFile ini;
    saveSettings(ini, data);
    platform::writeFileAtomically(path, ini.toText());
    return path;
}

// Reading the file, parsing it and filling the table with handles registered.
void BM_LoadSettings(benchmark::State& state) {
    const std::string path = tempSettingsFile(tableOf(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        THandleGenerator handles = makeToolHandleGenerator();
        SettingsData data;
        const IniFile ini = IniFile::parse(*platform::readWholeFile(path, kMaxSettingsBytes));
        loadSettings(ini, handles, data);
        benchmark::DoNotOptimize(data.tools.data());
    }
    state.SetComplexityN(state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadSettings)
    ->RangeMultiplier(2)
    ->Range(625, 5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Reading the existing file, setting every key and writing it back atomically.
void BM_SaveSettings(benchmark::State& state) {
    const SettingsData data = tableOf(static_cast<int>(state.range(0)));
    const std::string path = tempSettingsFile(data);
    for (auto _ : state) {
        IniFile ini = IniFile::parse(*platform::readWholeFile(path, kMaxSettingsBytes));
        saveSettings(ini, data);
        platform::writeFileAtomically(path, ini.toText());
    }
    state.SetComplexityN(state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveSettings)
    ->RangeMultiplier(2)
    ->Range(625, 5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A tool's "show when" glob against a long value at the cursor: a pattern part that almost
// fits everywhere (`aaa…ab`, 10 000 characters) in 100 000 characters, at the pattern's end
// (0), between stars (1), and between stars with a '?' in it (2), which is found another way.
void BM_ShowWhenGlob(benchmark::State& state) {
    std::string pattern = "*" + std::string(9999, 'a') + "b";
    if (state.range(0) >= 1)
        pattern += "*";
    if (state.range(0) == 2)
        pattern[5000] = '?';
    const std::string value(100000, 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(globMatches(pattern, value));
}
BENCHMARK(BM_ShowWhenGlob)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The question of trust for a project file at its bound: 5000 tools with long arguments in
// 1 MiB, summed up and listed in full.
void BM_TrustQuestion(benchmark::State& state) {
    std::string text = "[Tools]\nCount=5000\n";
    for (int n = 0; n < 5000; ++n) {
        const std::string i = std::to_string(n);
        text += "ToolName_" + i + "=Tool " + i + "\nToolPath_" + i + "=bin/flash\nToolArguments_" +
                i + "=-p %ROW " + std::string(120, 'x') + "\n";
    }
    ProjectTools project{"/w/.kestrix-tools.ini", "/w", "",
                         projectToolRows(IniFile::parse(text), "/w"), false};
    const std::vector<std::string> macros = {"%ROW"};
    const std::vector<std::string> values = {"kestrix", "12"};
    for (auto _ : state)
        benchmark::DoNotOptimize(trustQuestion(project, macros, values));
    state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_TrustQuestion)->Unit(benchmark::kMillisecond);

// A build's output read for problems: compiler lines (a third of them problems), commands and
// make's lines, 64 MiB in all, as the output window reads a run.
void BM_ProblemReader(benchmark::State& state) {
    const std::string lines[] = {
        "avr-gcc -mmcu=atmega328p -Os -c src/main.c -o build/main.o",
        "src/main.c: In function 'main':",
        "src/main.c:12:5: error: 'PORTQ' undeclared (first use in this function)",
        "src/main.c:18:9: warning: unused variable 'count' [-Wunused-variable]",
        "make[1]: Entering directory '/work/blink/sub'",
        "   18 |     int count;",
    };
    std::size_t bytes = 0;
    for (auto _ : state) {
        ProblemReader reader;
        std::size_t found = 0;
        for (bytes = 0; bytes < (64u << 20);)
            for (const std::string& line : lines) {
                found += reader.read(line).size();
                bytes += line.size() + 1;
            }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ProblemReader)->Unit(benchmark::kMillisecond);

// What a device question's dialog does each second while it is open: the serial ports and
// the USB devices listed afresh, over a tree of `range(0)` boards, each a USB device with a
// tty and a by-id link.
void BM_DeviceLists(benchmark::State& state) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "kestrix-bench-hw-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    DeviceTree tree{std::filesystem::path(folder)};
    for (int n = 0; n < state.range(0); ++n) {
        const std::string bus = "1-" + std::to_string(n + 2);
        tree.addUsbDevice(bus, {"04d8", "9012", "Microchip", "PICkit Serial", std::to_string(n)}, 1,
                          n + 2);
        tree.addUsbPort(bus, "ttyACM" + std::to_string(n), "usb-Board_" + std::to_string(n));
    }
    std::size_t listed = 0;
    for (auto _ : state)
        listed =
            platform::serialPorts(tree.roots()).size() + platform::usbDevices(tree.roots()).size();
    std::filesystem::remove_all(folder);
    if (listed != static_cast<std::size_t>(2 * state.range(0)))
        state.SkipWithError("not every board was listed");
}
BENCHMARK(BM_DeviceLists)->Arg(4)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
