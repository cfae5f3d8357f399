/*
 * Passes file operations on to platform::system_files(), except for the step that the fault given
 * at construction makes fail. The fault is never cleared, so that step fails at each call, not
 * just the first.
 */
#include "faulty_files.h"

namespace zezo::testing {

Result<platform::FileTarget> FaultyFiles::target(const std::filesystem::path& path) {
    return platform::system_files().target(path);
}

Result<void> FaultyFiles::create(const std::filesystem::path& path, std::string_view bytes, platform::Access access,
                                 const std::filesystem::path& replacing) {
    // With the fault set, five bytes become a create of the first two, and a single byte becomes a
    // create of none; the caller gets the failure either way.
    if (fault_ != Fault::create_half_written) return platform::system_files().create(path, bytes, access, replacing);
    // The disk fills up halfway: a partial file stays behind for the caller to clean,
    // whether or not its half could be written.
    static_cast<void>(platform::system_files().create(path, bytes.substr(0, bytes.size() / 2), access, replacing));
    return Failure{"No space left on device"};
}

Result<void> FaultyFiles::replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Returns before the system is asked, so both `from` and `to` stay as they were.
    if (fault_ == Fault::replace) return Failure{"Permission denied"};
    return platform::system_files().replace(from, to);
}

Result<void, platform::NamingFailure> FaultyFiles::place(const std::filesystem::path& from,
                                                         const std::filesystem::path& to) {
    // One fault covers place as well as replace, so a caller meets it whichever way it moves the
    // file.
    if (fault_ == Fault::replace) return Failure{platform::NamingFailure{"Permission denied"}};
    return platform::system_files().place(from, to);
}

void FaultyFiles::remove(const std::filesystem::path& path) { platform::system_files().remove(path); }

Result<std::string> FaultyFiles::read(const std::filesystem::path& path, std::size_t limit) {
    return platform::system_files().read(path, limit);
}

}  // namespace zezo::testing
