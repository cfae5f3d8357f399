#pragma once
// The command line that CreateProcessW hands a program: the program and its
// arguments quoted so that CommandLineToArgvW (and the C runtime's own parser)
// give them back unchanged. Plain C++, so that every platform tests it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zezo::platform {

// One argument, quoted when it is empty or holds white space or quotes; backslashes
// are doubled only where a quote follows them.
std::string quote_windows_argument(std::string_view argument);

// The whole command line: the program always in quotes (its own parsing knows no
// escapes), then each argument. Nothing when the program's name holds a quote,
// which no Windows file name can.
std::optional<std::string> windows_command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace zezo::platform
