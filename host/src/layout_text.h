#pragma once
// The texts a layout is written as: the pad's document (the upload's payload), an
// exported file, and the object the page takes from a checked file.

#include <string>

#include <nlohmann/json.hpp>

#include "layout_model.h"

namespace zezo {

// Layers "0" to "8" of keys "0" to "8", each key "type" and "value" only, laid out
// with two spaces per level: byte for byte what the page's save sends.
std::string payload_text(const Layout& layout);

// The same with each key's "appName", and a line feed at the end: what the page's
// export writes.
std::string export_text(const Layout& layout);

// The layout in the page's stored shape (type, value, appName).
nlohmann::ordered_json layout_json(const Layout& layout);

}  // namespace zezo
