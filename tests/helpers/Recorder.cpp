// A stand-in tool for tests. It appends one record to "<its own path>.log": start time, working
// folder, every argument, the WINE*, IDE_*, QT_QPA_PLATFORM and DBUS_SESSION_BUS_ADDRESS
// environment variables, end time (microseconds of the
// real-time clock). It sleeps for the number of milliseconds found in "<its own path>.sleep", if
// that file exists.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
long long nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

int main(int argc, char** argv) {
    const long long start = nowMicros();
    const std::string self = argv[0];
    long long sleepMs = 0;
    if (std::ifstream sleepFile(self + ".sleep"); sleepFile)
        sleepFile >> sleepMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    std::ofstream log(self + ".log", std::ios::app);
    log << "start " << start << '\n' << "cwd " << cwd << '\n' << "argc " << argc << '\n';
    for (int i = 1; i < argc; ++i)
        log << "arg " << argv[i] << '\n';
    for (char** variable = environ; variable && *variable; ++variable)
        if (std::string(*variable).rfind("WINE", 0) == 0 ||
            std::string(*variable).rfind("IDE_", 0) == 0 ||
            std::string(*variable).rfind("QT_QPA_PLATFORM=", 0) == 0 ||
            std::string(*variable).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0)
            log << "env " << *variable << '\n';
    log << "end " << nowMicros() << '\n';
    return 0;
}
