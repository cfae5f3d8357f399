/*
 * Asks the system for its own wording of two failures; POSIX has the single code ENOENT for both,
 * while Windows tells a missing file from a missing folder.
 */
#include "system_texts.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/error.h"
#else
#include <cerrno>
#include <system_error>
#endif

namespace zezo::testing {

#ifdef _WIN32
std::string no_such_file_text() { return platform::windows_error_text(ERROR_FILE_NOT_FOUND); }
std::string no_such_folder_text() { return platform::windows_error_text(ERROR_PATH_NOT_FOUND); }
#else
std::string no_such_file_text() { return std::generic_category().message(ENOENT); }
std::string no_such_folder_text() { return std::generic_category().message(ENOENT); }
#endif

}  // namespace zezo::testing
