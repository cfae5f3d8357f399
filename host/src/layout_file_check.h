#pragma once
// The whole check of a layout file (an exported file, a backup, or the pad's
// document) before any of it is used. The page's import, the restore of a backup and
// the command line all take a file through here, so a problem reads the same
// everywhere: "Layer 2, key 5: unknown key name \"ctrl\"".

#include <string_view>

#include "layout_model.h"
#include "result.h"

namespace zezo {

// All nine layers of nine keys, each of the stored shape (type, value, appName) or
// of the pad's (type and value); the first problem otherwise, naming the layer and
// key where it is one.
Result<Layout> parse_layout_file(std::string_view text);

}  // namespace zezo
