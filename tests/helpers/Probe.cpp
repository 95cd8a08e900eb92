// Writes what it inherited into a file: its SigIgn and SigBlk lines of /proc/self/status and
// its open descriptors, one a line. The file is named by its first argument, else by the first
// line of its standard input (a program started with its input only).
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string file;
    if (argc > 1)
        file = argv[1];
    else
        std::getline(std::cin, file);
    std::string report;
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigIgn:") || line.starts_with("SigBlk:"))
                report += line + "\n";
    }
    DIR* fds = ::opendir("/proc/self/fd");
    const int own = fds ? ::dirfd(fds) : -1;
    while (const dirent* entry = fds ? ::readdir(fds) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && std::stoi(name) != own)
            report += "fd " + name + "\n";
    }
    if (fds)
        ::closedir(fds);
    std::ofstream(file) << report;
    return 0;
}
