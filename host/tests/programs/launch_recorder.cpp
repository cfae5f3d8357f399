// Test stand-in for a started program or an opener: records what it was started
// with as one file <ZEZO_LAUNCH_RECORDS>/<pid>: the working directory, the open
// descriptors above 2 (comma-separated), then each argument from argv[0] on, every
// item ended by a NUL byte. The file appears whole
// (written aside, then renamed), so a test can poll for it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <unistd.h>

static std::string inherited_descriptors() {
    std::string list;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return "?";
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd <= 2 || fd == ::dirfd(folder)) continue;
        list += (list.empty() ? "" : ",") + std::string(entry->d_name);
    }
    ::closedir(folder);
    return list;
}

int main(int argc, char** argv) {
    const char* folder = std::getenv("ZEZO_LAUNCH_RECORDS");
    if (!folder) return 2;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return 3;

    std::string record = std::string(cwd) + '\0' + inherited_descriptors() + '\0';
    for (int i = 0; i < argc; ++i) record += std::string(argv[i]) + '\0';

    const std::string final_path = std::string(folder) + "/" + std::to_string(::getpid());
    const std::string partial_path = final_path + ".partial";
    std::FILE* file = std::fopen(partial_path.c_str(), "wb");
    if (!file) return 4;
    const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    if (std::fclose(file) != 0 || !written) return 5;
    return std::rename(partial_path.c_str(), final_path.c_str()) == 0 ? 0 : 6;
}
