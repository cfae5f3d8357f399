// Test program: the host's check and texts of layout files, for the page's tests.
// Reads a JSON array of file texts on standard input and writes, for each, either
// {"layout", "payload", "export"} or {"problem"}, as one JSON array.
#include <iostream>
#include <iterator>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "layout_file_check.h"
#include "layout_text.h"

int main() {
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    auto answers = nlohmann::ordered_json::array();
    for (const auto& text : nlohmann::json::parse(input)) {
        const auto parsed = zezo::parse_layout_file(text.get_ref<const std::string&>());
        if (!parsed) {
            answers.push_back({{"problem", parsed.error()}});
            continue;
        }
        const auto& layout = *parsed;
        answers.push_back({{"layout", zezo::layout_json(layout)},
                           {"payload", zezo::payload_text(layout)},
                           {"export", zezo::export_text(layout)}});
    }
    std::cout << answers.dump() << '\n';
}
