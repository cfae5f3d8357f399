/*
 * Keeps the catalog in use behind a mutex and answers text lookups from it. use_catalog swaps the
 * shared pointer; _, pgettext and ngettext go through lookup and fall back to the English text
 * they were given. format works on its arguments alone.
 */
#include "i18n/translation.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace zezo {

namespace {

std::mutex catalog_mutex;
std::shared_ptr<const i18n::Catalog> current;

std::shared_ptr<const i18n::Catalog> catalog_in_use() {
    // Only the pointer is copied under the lock; the caller's reference keeps the catalog alive
    // while it searches, even if use_catalog replaces it meanwhile.
    std::lock_guard lock(catalog_mutex);
    return current;
}

// n: the number a plural message is for; nothing for a message of one form.
std::optional<std::string> lookup(std::string_view key, std::optional<unsigned long> n = std::nullopt) {
    const auto catalog = catalog_in_use();
    if (!catalog) return std::nullopt;
    return n ? catalog->find_plural(key, *n) : catalog->find(key);
}

}  // namespace

void i18n::use_catalog(std::optional<Catalog> catalog) {
    auto next = catalog ? std::make_shared<const Catalog>(std::move(*catalog)) : nullptr;
    std::lock_guard lock(catalog_mutex);
    current = std::move(next);
}

std::string _(std::string_view message) { return lookup(message).value_or(std::string(message)); }

std::string pgettext(std::string_view context, std::string_view message) {
    std::string key(context);
    key += '\4';
    key += message;
    // Falls back to the message alone, so that the context is not shown.
    return lookup(key).value_or(std::string(message));
}

std::string ngettext(std::string_view singular, std::string_view plural, unsigned long count) {
    // The singular is the key. Without a translation, 1 takes the singular, 0 and 2 the plural.
    return lookup(singular, count).value_or(std::string(count == 1 ? singular : plural));
}

std::string format(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('{', at);
        const auto close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) break;
        out += text.substr(at, open - at);
        const auto name = text.substr(open + 1, close - open - 1);
        const auto* value =
            std::find_if(values.begin(), values.end(), [&](const auto& pair) { return pair.first == name; });
        if (value != values.end())
            out += value->second;
        else
            out += text.substr(open, close - open + 1);
        // Continues behind the placeholder, so braces inside a filled-in value are not expanded
        // again.
        at = close + 1;
    }
    out += text.substr(at);
    return out;
}

}  // namespace zezo
