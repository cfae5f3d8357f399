/*
 * Builds a gettext catalog in memory, in either byte order, and stores one in the folder layout
 * gettext searches. The file is a header, a table of originals, a table of translations, then the
 * strings both tables point into.
 */
#include "mo_file.h"

#include <cstdint>
#include <fstream>

namespace zezo::testing {

// Joins texts with a NUL between them: "pad" and "pads" give eight bytes.
std::string forms(std::initializer_list<std::string> texts) {
    std::string joined;
    for (const auto& text : texts) joined += (joined.empty() ? "" : std::string(1, '\0')) + text;
    return joined;
}

std::string mo_file(const std::map<std::string, std::string>& messages, bool big_endian) {
    const auto word = [big_endian](std::uint32_t value) {
        std::string bytes(4, '\0');
        // 28 becomes 1c 00 00 00, or 00 00 00 1c when big-endian.
        for (int i = 0; i < 4; ++i) bytes[big_endian ? 3 - i : i] = static_cast<char>((value >> (8 * i)) & 0xff);
        return bytes;
    };
    const auto count = static_cast<std::uint32_t>(messages.size());
    // The header is seven words of four bytes. Each table entry takes eight, a length and an
    // offset, so two messages put the translations at 44 and the strings at 60.
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * count;
    std::uint32_t offset = translations + 8 * count;
    std::string tables;
    std::string strings;
    std::string translated_table;
    // The map yields keys in sorted order, which gettext's binary search relies on.
    for (const auto& [key, text] : messages) {
        tables +=
            word(static_cast<std::uint32_t>(key.size())) + word(offset + static_cast<std::uint32_t>(strings.size()));
        // The length in the table leaves out this closing NUL, but later offsets count it.
        strings += key + '\0';
    }
    // Same order as above, so entry n of both tables belongs to the same message.
    for (const auto& [key, text] : messages) {
        translated_table +=
            word(static_cast<std::uint32_t>(text.size())) + word(offset + static_cast<std::uint32_t>(strings.size()));
        strings += text + '\0';
    }
    return word(0x950412de) + word(0) + word(count) + word(originals) + word(translations) + word(0) + word(0) +
           tables + translated_table + strings;
}

void put_catalog(const std::filesystem::path& folder, const std::string& language, const std::string& catalog) {
    std::filesystem::create_directories(folder / language / "LC_MESSAGES");
    std::ofstream(folder / language / "LC_MESSAGES" / "brenvik-zezo.mo", std::ios::binary) << catalog;
}

}  // namespace zezo::testing
