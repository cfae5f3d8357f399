/*
 * Builds a command line by putting the program in quotes and appending each argument after a
 * space, quoted where needed. Arguments pass through one at a time, and a run of backslashes is
 * held back until the character after it shows whether it must be doubled.
 */
#include "platform/windows/command_line.h"

namespace zezo::platform {

std::string quote_windows_argument(std::string_view argument) {
    // An empty argument goes on to become "", as it would otherwise vanish from the line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);

    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote escape; elsewhere they stand for themselves.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, '\\');  // before the closing quote
    quoted.push_back('"');
    return quoted;
}

std::optional<std::string> windows_command_line(std::string_view program, const std::vector<std::string>& arguments) {
    if (program.empty() || program.find('"') != std::string_view::npos) return std::nullopt;
    std::string line = "\"" + std::string(program) + "\"";
    for (const auto& argument : arguments) {
        line.push_back(' ');
        line += quote_windows_argument(argument);
    }
    return line;
}

}  // namespace zezo::platform
