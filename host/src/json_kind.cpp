/*
 * Maps a JSON value's type tag to a short phrase that fits into a sentence; the content is not
 * looked at.
 */
#include "json_kind.h"

namespace zezo {

std::string_view json_kind(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a text";
    // The library keeps three tags for numbers; the user sees no difference.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "a number";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    default: return "a value of another kind";
    }
}

}  // namespace zezo
