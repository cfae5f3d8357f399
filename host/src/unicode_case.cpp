/*
 * Lower-cases UTF-8 text by one of two routes: pure ASCII is changed byte by byte in a copy,
 * anything else is decoded to code points, mapped through sorted tables and encoded again. Capital
 * sigma alone depends on its neighbours, so the whole text is decoded before the first letter is
 * written. The table lookups share one binary search, which needs each table sorted by its first
 * code point.
 */
#include "unicode_case.h"

#include <algorithm>
#include <span>
#include <vector>

#include "unicode_case_table.h"
#include "utf8.h"

namespace zezo {

namespace {

namespace table = unicode_case_table;

constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_sigma = 0x03C2;

// The last element whose first code point is at most code_point, if any.
template <class T>
const T* at_or_before(std::span<const T> sorted, char32_t code_point, char32_t T::*first) {
    // upper_bound finds the first element that starts past code_point, so the one before it is the
    // sole candidate: with starts 10, 20 and 30, the value 25 gives the element at 20, and 5 gives
    // none.
    const auto after = std::upper_bound(sorted.begin(), sorted.end(), code_point,
                                        [first](char32_t value, const T& element) { return value < element.*first; });
    return after == sorted.begin() ? nullptr : &*(after - 1);
}

bool in_ranges(std::span<const table::Range> ranges, char32_t code_point) {
    // The search only proves that the range starts early enough; a code point in the gap behind it
    // still has to fail the test against last.
    const auto* range = at_or_before(ranges, code_point, &table::Range::first);
    return range && code_point <= range->last;
}

bool is_case_ignorable(char32_t code_point) {
    return in_ranges({table::case_ignorable, table::case_ignorable_count}, code_point);
}

bool is_cased(char32_t code_point) { return in_ranges({table::cased, table::cased_count}, code_point); }

// A capital sigma is final when a cased letter comes before it and none after it,
// looking past case-ignorable characters (apostrophes, combining marks) both ways.
bool is_final_sigma(const std::vector<char32_t>& text, std::size_t index) {
    // In ΟΔΟΣ the sigma has index 3: Ο stands before it and the text ends after it, so it is
    // final. A sigma alone has nothing cased before it and is not.
    auto before = index;
    while (before > 0 && is_case_ignorable(text[before - 1])) --before;
    if (before == 0 || !is_cased(text[before - 1])) return false;
    auto after = index + 1;
    while (after < text.size() && is_case_ignorable(text[after])) ++after;
    return after == text.size() || !is_cased(text[after]);
}

void append_lower(std::string& out, char32_t code_point) {
    const std::span<const table::Expansion> expansions{table::lower_expansions, table::lower_expansions_count};
    // The search may return a lower neighbour, so only an exact match counts as an expansion.
    if (const auto* expansion = at_or_before(expansions, code_point, &table::Expansion::code_point);
        expansion && expansion->code_point == code_point) {
        for (std::size_t i = 0; i < expansion->length; ++i) utf8::append(out, expansion->lower[i]);
        return;
    }
    const std::span<const table::MappingRun> runs{table::lower_runs, table::lower_runs_count};
    const auto* run = at_or_before(runs, code_point, &table::MappingRun::first);
    // A step above 1 skips code points inside a run: with first 0x100 and step 2, 0x102 is mapped
    // while 0x101 stays as it is.
    if (run && code_point <= run->last && (code_point - run->first) % run->step == 0) {
        code_point = static_cast<char32_t>(static_cast<long>(code_point) + run->delta);
    }
    utf8::append(out, code_point);
}

}  // namespace

std::string to_lower(std::string_view text) {
    // Most names are ASCII, whose letters lower-case alone, without context.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::vector<char32_t> code_points;
    code_points.reserve(text.size());
    while (!text.empty()) {
        // An invalid part yields U+FFFD and a length of at least 1, so the loop always advances.
        const auto decoded = utf8::decode(text);
        code_points.push_back(decoded.code_point);
        text.remove_prefix(decoded.length);
    }

    std::string out;
    out.reserve(code_points.size());
    for (std::size_t i = 0; i < code_points.size(); ++i) {
        if (code_points[i] == capital_sigma) {
            utf8::append(out, is_final_sigma(code_points, i) ? final_sigma : small_sigma);
        } else {
            append_lower(out, code_points[i]);
        }
    }
    return out;
}

}  // namespace zezo
