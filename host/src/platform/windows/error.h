#pragma once
// The system's own text for a Win32 error code, as Windows shows it to the user
// (for example "Access is denied."). For the Windows seams only.

#include <string>

namespace zezo::platform {

std::string windows_error_text(unsigned long code);

}  // namespace zezo::platform
