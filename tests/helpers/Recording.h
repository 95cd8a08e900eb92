#pragma once

// Reading what the recorder helper wrote.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

struct RecordedRun {
    long long start = 0;
    long long end = 0;
    std::string cwd;
    std::vector<std::string> args;
    std::vector<std::string> wineEnvironment; // WINE* variables, "NAME=value"
};

inline std::vector<RecordedRun> readRecords(const std::filesystem::path& tool) {
    std::vector<RecordedRun> runs;
    std::ifstream in(tool.string() + ".log");
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "start") {
            runs.emplace_back();
            runs.back().start = std::stoll(value);
        } else if (runs.empty()) {
            continue;
        } else if (key == "cwd") {
            runs.back().cwd = value;
        } else if (key == "arg") {
            runs.back().args.push_back(value);
        } else if (key == "env" && value.starts_with("WINE")) {
            runs.back().wineEnvironment.push_back(value);
        } else if (key == "end") {
            runs.back().end = std::stoll(value);
        }
    }
    return runs;
}

// Copies the recorder to `path`, sleeping `sleepMs` when run.
inline void installRecorder(const std::filesystem::path& path, int sleepMs = 0) {
    std::filesystem::copy_file(KESTRIX_RECORDER, path,
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(path.string() + ".sleep") << sleepMs;
}

// The runs recorded once `count` of them have ended (a tool started without a wait writes its
// record a moment later), or as they are after ten seconds.
inline std::vector<RecordedRun> waitForRecords(const std::filesystem::path& tool,
                                               std::size_t count) {
    auto runs = readRecords(tool);
    for (int i = 0; i < 1000 && (runs.size() < count || (!runs.empty() && runs.back().end == 0));
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        runs = readRecords(tool);
    }
    return runs;
}
