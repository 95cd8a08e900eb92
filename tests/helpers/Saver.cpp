// Saves a large settings file over and over, alternating two contents, until it is killed.
// The kill-9 test uses it to interrupt saves at random moments.
#include "platform/Files.h"

#include <string>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string path = argv[1];
    const std::string a(512 * 1024, 'a');
    const std::string b(700 * 1024, 'b');
    for (unsigned long n = 0;; ++n)
        kestrix::platform::writeFileAtomically(path, n % 2 ? b : a);
}
