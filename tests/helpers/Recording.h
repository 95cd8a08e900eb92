#pragma once

// Reading what the recorder helper wrote.
#include <filesystem>
#include <fstream>
#include <string>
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
