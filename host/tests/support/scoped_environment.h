#pragma once
// A test's temporary surroundings, undone when the test ends: a scratch folder,
// environment variables, the working directory.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zezo::testing {

// Creates a small file at the path (or overwrites it).
void touch(const std::filesystem::path& path);

// A file's whole content; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The names of a folder's entries, sorted.
std::vector<std::string> entry_names(const std::filesystem::path& folder);

// A fresh folder under the system's temporary folder, removed with its content.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) a variable; restores the old value after.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& directory);
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace zezo::testing
