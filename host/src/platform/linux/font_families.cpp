/*
 * Asks fontconfig for the best scalable match to a family name, then tells whether that match is
 * the family itself or a mere fallback. A match alone proves nothing, as fontconfig offers a
 * substitute for an absent family.
 */
#include "platform/font_families.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>

#include <strings.h>

namespace zezo::platform {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

const char* text(const FcChar8* value) { return reinterpret_cast<const char*>(value); }

}  // namespace

// The web engine's own test for a family on the font list, so that a family counts
// here exactly when the engine would draw with it.
bool font_family_installed(std::string_view family) {
    // A view need not end in the null byte that fontconfig expects.
    const std::string name(family);
    Pattern pattern(FcPatternCreate());
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str())) ||
        !FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue))
        return false;
    // Substitution may put an alias's family first, so the name to compare is read only
    // afterwards.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    FcChar8* configured = nullptr;
    if (FcPatternGetString(pattern.get(), FC_FAMILY, 0, &configured) != FcResultMatch) return false;
    FcResult result;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match) return false;

    FcValue value;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(match.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        if (value.type != FcTypeString) continue;
        // A weakly bound family must equal the configured name, ignoring case; a strongly bound
        // one counts under another name too.
        if (binding == FcValueBindingStrong || strcasecmp(text(configured), text(value.u.s)) == 0) return true;
    }
    return false;
}

}  // namespace zezo::platform
