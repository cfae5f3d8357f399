#pragma once
// One language's compiled gettext catalog (a .mo file as msgfmt writes it): its
// messages looked up by gettext's key (a context, U+0004, the message), each with
// its forms, and the language's plural rule.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "i18n/plural_rule.h"

namespace zezo::i18n {

class Catalog {
public:
    // Nothing when the bytes are no catalog (a wrong magic number, offsets outside the
    // file, a header without a plural rule of gettext's grammar).
    static std::optional<Catalog> parse(std::string_view bytes);

    // A message's translation; nothing when the catalog lacks it or it is empty.
    std::optional<std::string> find(std::string_view key) const;
    // The form for n of a plural message, chosen by the language's rule.
    std::optional<std::string> find_plural(std::string_view key, unsigned long n) const;

private:
    explicit Catalog(PluralRule rule) : rule_(std::move(rule)) {}
    std::optional<std::string> form(std::string_view key, unsigned long form) const;
    PluralRule rule_;
    std::unordered_map<std::string, std::vector<std::string>> messages_;
};

}  // namespace zezo::i18n
