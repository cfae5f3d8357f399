#include "bounded_json.h"

namespace zezo {

bool nests_too_deep(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '[':
        case '{':
            if (++depth > max_json_depth) return true;
            break;
        case ']':
        case '}':
            // A parser stops at a close without an open; counting on does no harm.
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return false;
}

}  // namespace zezo
