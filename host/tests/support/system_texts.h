#pragma once
// The system's words for common file failures, as the files seam reports them: the
// C library's on POSIX, FormatMessage's on Windows (whose texts differ under Wine).

#include <string>

namespace zezo::testing {

std::string no_such_file_text();
std::string no_such_folder_text();  // a path through a folder that does not exist

}  // namespace zezo::testing
