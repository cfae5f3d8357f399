// Times scan_shortcuts_folder over generated shortcuts folders.
//
//   shortcuts_listing_bench [ENTRIES]...   (default: 1000 10000)
//
// Each folder holds ENTRIES files: a quarter each .lnk, .url, .exe and .txt (the
// last are skipped by the listing), names in mixed case. Prints one line per size:
// entries, listed, then the median and the fastest of the timed runs in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shortcuts.h"

namespace fs = std::filesystem;

namespace {

constexpr int timed_runs = 21;

fs::path make_folder(const fs::path& appdata, int entries) {
    const fs::path folder = appdata / "tolvane" / "shortcuts";
    fs::create_directories(folder);
    static const char* const extensions[] = {".lnk", ".url", ".EXE", ".txt"};
    for (int i = 0; i < entries; ++i) {
        const std::string name = (i % 2 ? "Tool " : "tool ") + std::to_string((i * 7919) % entries);
        std::ofstream(folder / (name + "-" + std::to_string(i) + extensions[i % 4]));
    }
    return folder;
}

double milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000};

    std::printf("entries listed median_ms fastest_ms\n");
    for (const int size : sizes) {
        const fs::path appdata = fs::temp_directory_path() / ("zezo-listing-bench-" + std::to_string(size));
        fs::remove_all(appdata);
        make_folder(appdata, size);
        ::setenv("APPDATA", appdata.c_str(), 1);

        const std::size_t listed = zezo::scan_shortcuts_folder().size();  // warms the caches
        std::vector<double> runs;
        for (int run = 0; run < timed_runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const auto entries = zezo::scan_shortcuts_folder();
            runs.push_back(milliseconds(std::chrono::steady_clock::now() - start));
            if (entries.size() != listed) return 1;
        }
        std::sort(runs.begin(), runs.end());
        std::printf("%d %zu %.2f %.2f\n", size, listed, runs[runs.size() / 2], runs.front());
        fs::remove_all(appdata);
    }
}
