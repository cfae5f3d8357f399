#pragma once
// JSON from outside the process (files, the page, another process) read with a
// bound on how deep its arrays and objects nest. The parser nests without limit, but
// copying a value or writing it out recurses once per level: a file of a few hundred
// thousand brackets would overflow the stack.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zezo {

// Far more than anything the program reads (a layout file nests four deep).
inline constexpr std::size_t max_json_depth = 100;

// Whether the text opens more than max_json_depth arrays and objects inside each
// other, counted as a parser reads it: brackets inside strings do not count. Of a
// text that is no JSON, what a parser reads before it gives up is counted too.
bool nests_too_deep(std::string_view text);

// The value, or a discarded one when the text is no JSON or nests too deep.
template <class Json = nlohmann::json>
Json parse_bounded_json(std::string_view text) {
    if (nests_too_deep(text)) return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace zezo
