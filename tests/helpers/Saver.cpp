// Saves over and over until it is killed, so that the kill-9 tests interrupt saves at random
// moments: a large settings file alternating two contents, or (--answers) remembered answers
// in a state file, alternating two answers among many. With --updates FILE NAME COUNT it makes
// COUNT updates of a state file, each adding a key of its own, and ends.
#include "core/Questions.h"
#include "orchestration/StateFile.h"
#include "platform/Files.h"

#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--answers") {
        for (unsigned long n = 0;; ++n)
            kestrix::updateStateFile(argv[2], [n](kestrix::IniFile& state) {
                for (int q = 0; q < 200; ++q)
                    kestrix::rememberAnswer(state, "%Q" + std::to_string(q),
                                            n % 2 ? "/dev/ttyUSB1" : "/dev/ttyACM0");
            });
    }
    if (argc == 5 && std::string_view(argv[1]) == "--updates") {
        const std::string name = argv[3];
        for (int n = 0, count = std::stoi(argv[4]); n < count; ++n)
            kestrix::updateStateFile(argv[2], [&](kestrix::IniFile& state) {
                state.writeString("Updates", name + std::to_string(n), "1");
            });
        return 0;
    }
    if (argc < 2)
        return 2;
    const std::string path = argv[1];
    const std::string a(512 * 1024, 'a');
    const std::string b(700 * 1024, 'b');
    for (unsigned long n = 0;; ++n)
        kestrix::platform::writeFileAtomically(path, n % 2 ? b : a);
}
