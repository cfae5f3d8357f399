#pragma once
// The machine's file system with one step made to fail, as a full disk or a folder
// that vanished would make it fail.

#include <filesystem>
#include <string>

#include "platform/files.h"

namespace zezo::testing {

class FaultyFiles final : public platform::Files {
public:
    enum class Fault { none, create_half_written, replace };

    explicit FaultyFiles(Fault fault) : fault_(fault) {}

    Result<platform::FileTarget> target(const std::filesystem::path& path) override;
    Result<void> create(const std::filesystem::path& path, std::string_view bytes, platform::Access access,
                        const std::filesystem::path& replacing) override;
    Result<void> replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    Result<void, platform::NamingFailure> place(const std::filesystem::path& from,
                                                const std::filesystem::path& to) override;
    void remove(const std::filesystem::path& path) override;
    Result<std::string> read(const std::filesystem::path& path, std::size_t limit) override;

private:
    Fault fault_;
};

}  // namespace zezo::testing
