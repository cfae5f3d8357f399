/*
 * Gives tests small file helpers and guards that change process-wide state in the constructor and
 * put it back in the destructor. Nested guards on one variable or on the working directory unwind
 * correctly because C++ destroys locals in reverse order.
 */
#include "scoped_environment.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace zezo::testing {

void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

namespace {

void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable, from the C runtime's copy and the system's.
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    // An empty string and nullopt differ here: the first leaves the variable set to "", the second
    // removes it.
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
#endif
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    // A stream that failed to open equals the end iterator at once, which yields the empty string.
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::vector<std::string> entry_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order, so sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

TempFolder::TempFolder() {
    // create_directory reports whether it made the folder: a name taken meanwhile is skipped.
    static std::mt19937_64 names{std::random_device{}()};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("zezo-test-" + std::to_string(names()));
        // With an error code, a taken name and a real failure both come back as false; either
        // leads to another name, up to 100 tries.
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // The old value is copied before the change, since setting a variable may invalidate the
    // pointer from getenv.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    set_variable(name_, value);
}

ScopedVariable::~ScopedVariable() { set_variable(name_, previous_); }

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    // The non-throwing overload matters in a destructor: the previous folder may be gone by now.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace zezo::testing
