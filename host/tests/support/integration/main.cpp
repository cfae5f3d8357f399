// Entry of the integration suites: they drive the real serial stack against simulated
// pads, so each runs with the modem shim preloaded and in a mount namespace of its own.

#include <gtest/gtest.h>

#include <cstdio>

#include "pad_process.h"

int main(int argc, char** argv) {
    if (auto failure = zezo::testing::reexec_with_modem_shim(argv)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs neither root nor a namespace.
    if (!GTEST_FLAG_GET(list_tests)) {
        if (auto failure = zezo::testing::enter_private_mount_namespace()) {
            std::fprintf(stderr, "%s\n", failure->c_str());
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
