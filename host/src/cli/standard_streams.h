#pragma once
// The command line's standard streams: whether one is a terminal, and standard input
// and output as plain bytes where they carry a layout file ("-" for FILE), the same
// on every system (a Windows console's text mode would change line ends).

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "result.h"

namespace zezo::cli {

bool is_terminal(std::FILE* stream);

// Standard input up to its end, or `limit` + 1 bytes, so that the caller can tell that
// there is more; a failure is the system's reason.
Result<std::string> read_standard_input(std::size_t limit);

// Writes all of `bytes` to standard output; a failure is the system's reason.
Result<void> write_standard_output(std::string_view bytes);

}  // namespace zezo::cli
