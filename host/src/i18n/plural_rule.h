#pragma once
// A catalog's Plural-Forms rule ("nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : …);"):
// the C expression gettext evaluates to pick a message's form for a number.

#include <memory>
#include <optional>
#include <string_view>

namespace zezo::i18n {

class PluralRule {
public:
    // Nothing when the header's rule is missing or is no expression of gettext's grammar.
    static std::optional<PluralRule> parse(std::string_view header);
    // English's rule: one form for 1, another for every other number.
    static PluralRule english();

    // The form for n, never beyond the rule's count of forms.
    unsigned long form(unsigned long n) const;
    unsigned long count() const { return count_; }

    struct Node;

private:
    PluralRule(std::shared_ptr<const Node> expression, unsigned long count);
    std::shared_ptr<const Node> expression_;
    unsigned long count_;
};

}  // namespace zezo::i18n
