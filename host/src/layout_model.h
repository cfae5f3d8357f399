#pragma once
// A whole layout as a checked layout file holds it: nine layers of nine keys.

#include <array>
#include <string>
#include <variant>
#include <vector>

namespace zezo {

inline constexpr int layer_count = 9;
inline constexpr int key_count = 9;

// One key's action: "empty", "app", "print" or "combo"; a combo's value is its list of
// key names, every other value a text. Only an app key has an app name.
struct LayoutEntry {
    std::string type = "empty";
    std::variant<std::string, std::vector<std::string>> value = std::string();
    std::string app_name;

    bool operator==(const LayoutEntry&) const = default;
};

using Layout = std::array<std::array<LayoutEntry, key_count>, layer_count>;

}  // namespace zezo
