#pragma once
// The pad's key names: the names a combo in a layout file may hold, which are the
// names the page's capture box records for a key press.

#include <string_view>

namespace zezo {

// LEFT_CONTROL, ENTER, F13, A, É, SS, ... (UTF-8).
bool is_key_name(std::string_view name);

}  // namespace zezo
