#pragma once
#include <string_view>

namespace zezo {

// Ends the whole process at once: an internal fault or a failed start-up. The text
// goes to standard error, which a windowed program's user never sees.
[[noreturn]] void fatal(std::string_view message);

}  // namespace zezo
