#include "i18n/catalog.h"

#include <cstdint>

namespace zezo::i18n {

namespace {

constexpr std::uint32_t magic = 0x950412de;

// The file's words in the byte order its magic number shows.
class Words {
public:
    explicit Words(std::string_view bytes) : bytes_(bytes) {}

    bool swapped() const { return swapped_; }
    void set_swapped(bool swapped) { swapped_ = swapped; }

    std::optional<std::uint32_t> at(std::size_t offset) const {
        if (offset > bytes_.size() || bytes_.size() - offset < 4) return std::nullopt;
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[offset + i]));
            word |= swapped_ ? byte << (8 * (3 - i)) : byte << (8 * i);
        }
        return word;
    }

    // The string whose length and offset stand at `entry` of a table.
    std::optional<std::string_view> string(std::size_t entry) const {
        const auto length = at(entry);
        const auto offset = at(entry + 4);
        if (!length || !offset || *offset > bytes_.size() || bytes_.size() - *offset < *length) return std::nullopt;
        return bytes_.substr(*offset, *length);
    }

private:
    std::string_view bytes_;
    bool swapped_ = false;
};

// The forms of a message, separated by NUL bytes.
std::vector<std::string> forms(std::string_view text) {
    std::vector<std::string> split;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\0', start);
        split.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return split;
        start = end + 1;
    }
}

}  // namespace

std::optional<Catalog> Catalog::parse(std::string_view bytes) {
    Words words(bytes);
    const auto first = words.at(0);
    if (!first) return std::nullopt;
    if (*first != magic) {
        words.set_swapped(true);
        if (words.at(0) != magic) return std::nullopt;
    }
    const auto count = words.at(8);
    const auto originals = words.at(12);
    const auto translations = words.at(16);
    if (!count || !originals || !translations) return std::nullopt;

    std::unordered_map<std::string, std::vector<std::string>> messages;
    std::optional<PluralRule> rule;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto original = words.string(*originals + std::size_t{8} * i);
        const auto translation = words.string(*translations + std::size_t{8} * i);
        if (!original || !translation) return std::nullopt;
        if (original->empty()) {
            if (translation->find("Plural-Forms:") == std::string_view::npos) continue;
            rule = PluralRule::parse(*translation);
            if (!rule) return std::nullopt;
            continue;
        }
        // A plural message's key is its singular, the part before the NUL.
        messages.emplace(std::string(original->substr(0, original->find('\0'))), forms(*translation));
    }
    Catalog catalog(rule ? *rule : PluralRule::english());
    catalog.messages_ = std::move(messages);
    return catalog;
}

std::optional<std::string> Catalog::form(std::string_view key, unsigned long form) const {
    const auto found = messages_.find(std::string(key));
    if (found == messages_.end() || form >= found->second.size() || found->second[form].empty()) return std::nullopt;
    return found->second[form];
}

std::optional<std::string> Catalog::find(std::string_view key) const { return form(key, 0); }

std::optional<std::string> Catalog::find_plural(std::string_view key, unsigned long n) const {
    return form(key, rule_.form(n));
}

}  // namespace zezo::i18n
