#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

namespace zezo {

// "a text", "a number", ...: what a JSON value is, for error texts that the user reads.
std::string_view json_kind(const nlohmann::json& value);

}  // namespace zezo
