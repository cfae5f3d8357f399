// Test program: replaces the file named by argv[1] with argv[2], the way layouts,
// backups and settings are replaced, so that a test can watch the system calls.
#include <cstdio>

#include "platform/atomic_file.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const auto replaced =
        zezo::platform::replace_file_atomically(argv[1], argv[2], zezo::platform::MissingFolders::fail);
    if (!replaced) std::fprintf(stderr, "%s\n", replaced.error().c_str());
    return replaced ? 0 : 1;
}
