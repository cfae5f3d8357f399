/*
 * Reads a catalog's plural rule into a tree and evaluates it for a number. PluralRule::parse cuts
 * out the Plural-Forms line, field takes its two values, and Parser builds the tree by recursive
 * descent, with a null node as the sign of failure that every level hands up. form then runs
 * evaluate over the tree and keeps the result within the count. The tree is const once built, so
 * copies of a rule share it.
 */
#include "i18n/plural_rule.h"

#include <cctype>
#include <string_view>
#include <utility>

namespace zezo::i18n {

// One operation of the expression's tree: n, a number, or an operator over its operands.
struct PluralRule::Node {
    // A view, so it must point at text that outlives the node: the parser sets it from literals
    // and its static table, not from the header it reads.
    std::string_view op;  // "n", "#" (a number), "!", "?:", or a binary operator
    unsigned long number = 0;
    // "!" uses a, binary operators a and b, and "?:" all three as condition, yes and no. evaluate
    // follows them unchecked, so no operator node may be made without its operands.
    std::shared_ptr<const Node> a, b, c;
};

namespace {

using NodePtr = std::shared_ptr<const PluralRule::Node>;

NodePtr make(std::string_view op, NodePtr a = nullptr, NodePtr b = nullptr, NodePtr c = nullptr) {
    auto node = std::make_shared<PluralRule::Node>();
    node->op = op;
    node->a = std::move(a);
    node->b = std::move(b);
    node->c = std::move(c);
    return node;
}

// gettext's grammar, by precedence from the lowest: ?:, ||, &&, == !=, < > <= >=, + -,
// * / %, !, then n, numbers and parentheses.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    NodePtr whole() {
        auto node = conditional();
        skip_space();
        // Text left over is a failure: "n != 1 2" is refused, not read as "n != 1".
        return node && at_ == text_.size() ? node : nullptr;
    }

private:
    NodePtr conditional() {
        auto condition = binary(0);
        if (!condition || !take("?")) return condition;
        auto yes = conditional();
        if (!yes || !take(":")) return nullptr;
        // Recursing here makes chains group to the right: in "n==1 ? 0 : n==2 ? 1 : 2" the second
        // condition belongs to the first one's no branch.
        auto no = conditional();
        return no ? make("?:", condition, yes, no) : nullptr;
    }

    // The level is a row of the table, the loosest first. Operands come from the next row, so
    // tighter operators end up deeper in the tree.
    NodePtr binary(std::size_t level) {
        static constexpr std::string_view levels[][4] = {
            {"||"}, {"&&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/", "%"}};
        if (level == std::size(levels)) return unary();
        auto left = binary(level + 1);
        while (left) {
            std::string_view found;
            for (auto op : levels[level])
                if (!op.empty() && take(op)) {
                    found = op;
                    break;
                }
            if (found.empty()) break;
            auto right = binary(level + 1);
            // The result so far becomes the left operand, so equal operators group to the left:
            // 10-3-2 is (10-3)-2, or 5. A missing right operand makes left null, which ends the
            // loop and fails the parse.
            left = right ? make(found, left, right) : nullptr;
        }
        return left;
    }

    NodePtr unary() {
        if (take("!")) {
            // The operand is a unary again, not a whole expression: "!n % 2" means (!n) % 2.
            auto operand = unary();
            return operand ? make("!", operand) : nullptr;
        }
        skip_space();
        if (take("(")) {
            auto inner = conditional();
            return inner && take(")") ? inner : nullptr;
        }
        if (take("n")) return make("n");
        if (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            auto node = std::make_shared<PluralRule::Node>();
            node->op = "#";  // a number
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
                node->number = node->number * 10 + static_cast<unsigned long>(text_[at_++] - '0');
            return node;
        }
        return nullptr;
    }

    // "<" is no "<=", nor "!" a "!=", "|" half of "||".
    bool take(std::string_view token) {
        // On a mismatch only white space has been passed, so the caller can try another token at
        // the same place.
        skip_space();
        if (text_.substr(at_, token.size()) != token) return false;
        const char next = at_ + token.size() < text_.size() ? text_[at_ + token.size()] : '\0';
        if ((token == "<" || token == ">" || token == "!") && next == '=') return false;
        at_ += token.size();
        return true;
    }

    void skip_space() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }

    std::string_view text_;
    // The next unread byte, never beyond the text's size.
    std::size_t at_ = 0;
};

unsigned long evaluate(const PluralRule::Node& node, unsigned long n) {
    const auto& op = node.op;
    if (op == "n") return n;
    if (op == "#") return node.number;
    if (op == "!") return !evaluate(*node.a, n);
    if (op == "?:") return evaluate(*node.a, n) ? evaluate(*node.b, n) : evaluate(*node.c, n);
    const unsigned long a = evaluate(*node.a, n);
    // As in C, the right side is evaluated only when the left does not settle the result, which is
    // 0 or 1.
    if (op == "||") return a || evaluate(*node.b, n);
    if (op == "&&") return a && evaluate(*node.b, n);
    const unsigned long b = evaluate(*node.b, n);
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    if (op == ">=") return a >= b;
    if (op == "+") return a + b;
    // Unsigned arithmetic wraps: n-2 for n = 1 is the largest unsigned long, so "n-2 < 3" is false
    // there.
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    // gettext takes a division by zero for 0 too, rather than ending the program.
    if (op == "/") return b ? a / b : 0;
    return b ? a % b : 0;
}

// The value after "name=" up to the next ";" in the Plural-Forms line ("plural" is
// no part of "nplurals").
std::optional<std::string_view> field(std::string_view line, std::string_view name) {
    for (auto at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
        if (at > 0 && std::isalnum(static_cast<unsigned char>(line[at - 1]))) continue;
        auto value = line.substr(at + name.size());
        const auto start = value.find_first_not_of(" \t");
        // A name without "=" behind it is no field, and the search goes on after it.
        if (start == std::string_view::npos || value[start] != '=') continue;
        value = value.substr(start + 1);
        return value.substr(0, value.find(';'));
    }
    return std::nullopt;
}

}  // namespace

PluralRule::PluralRule(std::shared_ptr<const Node> expression, unsigned long count)
    : expression_(std::move(expression)), count_(count) {}

std::optional<PluralRule> PluralRule::parse(std::string_view header) {
    const auto at = header.find("Plural-Forms:");
    if (at == std::string_view::npos) return std::nullopt;
    auto line = header.substr(at);
    // Ends at the line's end, so that a later header line cannot supply a missing field.
    line = line.substr(0, line.find('\n'));
    const auto count_text = field(line, "nplurals");
    const auto expression_text = field(line, "plural");
    if (!count_text || !expression_text) return std::nullopt;
    unsigned long count = 0;
    for (char digit : *count_text) {
        if (digit == ' ') continue;
        if (!std::isdigit(static_cast<unsigned char>(digit))) return std::nullopt;
        count = count * 10 + static_cast<unsigned long>(digit - '0');
    }
    auto expression = Parser(*expression_text).whole();
    // A count without digits comes out as 0 and is refused here; form relies on there being at
    // least one form.
    if (count == 0 || !expression) return std::nullopt;
    return PluralRule(std::move(expression), count);
}

PluralRule PluralRule::english() { return *parse("Plural-Forms: nplurals=2; plural=n != 1;"); }

unsigned long PluralRule::form(unsigned long n) const {
    const auto chosen = evaluate(*expression_, n);
    // A result outside the count falls back to the first form: with 2 forms, a result of 3 gives
    // 0.
    return chosen < count_ ? chosen : 0;
}

}  // namespace zezo::i18n
