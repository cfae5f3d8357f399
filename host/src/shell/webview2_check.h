#pragma once
// Whether the WebView2 engine starts on this system, tried the way wx's Edge backend
// starts it and before the window is made: wx 3.2 tells of no failure after its
// Create, and crashes when the engine reports a failure instead of an environment.
// Windows only (the MSW backend).

#include <filesystem>
#include <string>

#include "result.h"

namespace zezo::shell {

// Whether the engine's environment and a view of it could be made (then let go
// again); a failure is what to tell the user: what went wrong and what to do.
Result<void> check_webview2(const std::string& product_name, const std::filesystem::path& data_folder);

}  // namespace zezo::shell
