// Times scan_shortcuts_folder over generated shortcuts folders, beside its floor:
// a plain readdir of the same folder and a sort of the names.
//
//   shortcuts_listing_bench [ENTRIES]...   (default: 1000 10000)
//
// Each folder holds ENTRIES files: a quarter each .lnk, .url, .exe and .txt (the
// last are skipped by the listing), names in mixed case. Prints one line per size:
// entries, listed, the median and the fastest of the timed runs in ms, then the
// same two for the floor.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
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

// The floor: every name in the folder, sorted, and nothing else.
std::vector<std::string> read_and_sort(const fs::path& folder) {
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(directory)) names.emplace_back(entry->d_name);
        ::closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Timing {
    double median_ms;
    double fastest_ms;
};

Timing summary(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], runs.front()};
}

double timed(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return milliseconds(std::chrono::steady_clock::now() - start);
}

// The two take turns, so that both meet the same machine; one uncounted turn each
// first warms the caches.
std::pair<Timing, Timing> time_in_turns(const std::function<void()>& measured, const std::function<void()>& floor) {
    measured();
    floor();
    std::vector<double> measured_runs;
    std::vector<double> floor_runs;
    for (int i = 0; i < timed_runs; ++i) {
        measured_runs.push_back(timed(measured));
        floor_runs.push_back(timed(floor));
    }
    return {summary(measured_runs), summary(floor_runs)};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000};

    std::printf("entries listed median_ms fastest_ms floor_median_ms floor_fastest_ms\n");
    for (const int size : sizes) {
        const fs::path appdata = fs::temp_directory_path() / ("zezo-listing-bench-" + std::to_string(size));
        fs::remove_all(appdata);
        const fs::path folder = make_folder(appdata, size);
        ::setenv("APPDATA", appdata.c_str(), 1);

        const std::size_t listed = zezo::scan_shortcuts_folder().size();
        bool same_every_time = true;
        const auto [listing, floor] = time_in_turns(
            [&] { same_every_time &= zezo::scan_shortcuts_folder().size() == listed; }, [&] { read_and_sort(folder); });
        if (!same_every_time) return 1;
        std::printf("%d %zu %.2f %.2f %.2f %.2f\n", size, listed, listing.median_ms, listing.fastest_ms,
                    floor.median_ms, floor.fastest_ms);
        fs::remove_all(appdata);
    }
}
