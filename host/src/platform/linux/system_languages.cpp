/*
 * Derives the language list from environment variables, which i18n::posix_languages looks up by
 * name through the callback.
 */
#include <cstdlib>

#include "i18n/languages.h"
#include "platform/system_languages.h"

namespace zezo::platform {

std::vector<std::string> system_languages() {
    return i18n::posix_languages([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // Only an unset variable gives nullopt; one set to nothing gives an empty string.
        if (!value) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace zezo::platform
