/*
 * Checks the parser that turns the text of a layout file into entries by layer and key, or into
 * one problem text that says where the problem is. Helpers fill a document with empty keys, change
 * one place and dump it, so that the rest of the file stays valid around the change. The texts
 * then go through parse_layout_file, and the tests compare either the entries or the exact
 * wording. Size and nesting depth are tried on both sides of their limits.
 */
#include "layout_file_check.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "layout_files.h"

namespace zezo {
namespace {

using Json = nlohmann::ordered_json;

// The value is a Json rather than a string, so that a case can give a combo its list or put a
// value of the wrong type in place. An appName is written even when it is empty, which is how the
// stored shape looks.
Json entry(std::string type, Json value, std::string app_name = "") {
    return {{"type", std::move(type)}, {"value", std::move(value)}, {"appName", std::move(app_name)}};
}

// The blank slate in the stored shape, with `change` applied.
std::string file(const std::function<void(Json&)>& change = {}) {
    // Layer and key numbers become member names, "0" to "8" on both levels, and ordered_json keeps
    // them in the order they are added here.
    Json document;
    for (int layer = 0; layer < layer_count; ++layer)
        for (int key = 0; key < key_count; ++key)
            document[std::to_string(layer)][std::to_string(key)] = entry("empty", "");
    // The change runs on the complete document, so it can overwrite, add or erase members. An
    // empty function has to be skipped, since calling one throws std::bad_function_call.
    if (change) change(document);
    return document.dump();
}

std::string with_entry(Json value) {
    // Layer 2, key 5 is the place that the expected problems name, so the two have to change
    // together. The numbers differ, so a message with layer and key swapped would not match.
    return file([&](Json& document) { document["2"]["5"] = std::move(value); });
}

TEST(ParseLayoutFile, TakesTheStoredShapeAndThePadsDocument) {
    // The entries sit at the start, the middle and the end of the index range, with one type each.
    // The spaces around "hi" have to survive: the blank check on a print text does not trim what
    // is stored.
    const std::string stored = file([](Json& document) {
        document["0"]["0"] = entry("app", "C:\\Tools\\a.lnk", "Alpha");
        document["4"]["4"] = entry("print", " hi ");
        document["8"]["8"] = entry("combo", {"LEFT_CONTROL", "SS"});
    });
    const auto parsed = parse_layout_file(stored);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const auto& layout = parsed.value();
    EXPECT_EQ(layout[0][0], (LayoutEntry{"app", "C:\\Tools\\a.lnk", "Alpha"}));
    EXPECT_EQ(layout[4][4], (LayoutEntry{"print", " hi ", ""}));
    EXPECT_EQ(layout[8][8], (LayoutEntry{"combo", std::vector<std::string>{"LEFT_CONTROL", "SS"}, ""}));
    EXPECT_EQ(layout[3][3], LayoutEntry{});

    // The pad's document has no app names; a null one is none either. Members may
    // come in any order, and white space around the document is fine.
    Json pads = Json::parse(stored);
    // With the appName gone, the parsed entry falls back to an empty name, so "Alpha" from the
    // stored shape must not appear below.
    for (auto& [layer, keys] : pads.items())
        for (auto& [key, value] : keys.items()) value.erase("appName");
    // The indices differ here, so this entry also tells layer and key apart, which the entries
    // with equal indices above cannot do.
    pads["0"]["1"] = {{"value", "/bin/x"}, {"appName", nullptr}, {"type", "app"}};
    const auto from_pad = parse_layout_file("\n " + pads.dump(2) + "\r\n");
    ASSERT_TRUE(from_pad.ok()) << from_pad.error();
    EXPECT_EQ(from_pad.value()[0][0], (LayoutEntry{"app", "C:\\Tools\\a.lnk", ""}));
    EXPECT_EQ(from_pad.value()[0][1], (LayoutEntry{"app", "/bin/x", ""}));
}

TEST(ParseLayoutFile, NamesTheFirstProblemAndWhereItIs) {
    const auto without = [](const char* layer) { return file([&](Json& document) { document.erase(layer); }); };
    // Spaces after a JSON document are legal, so the size is all that can be wrong with a padded
    // file. The wanted size must not be below the text's own, or the unsigned subtraction wraps
    // around.
    const auto padded = [](std::string text, std::size_t bytes) {
        return text + std::string(bytes - text.size(), ' ');
    };
    struct Case {
        std::string file;
        std::string problem;
    };
    // Rows with several problems fix the order of the checks. {"x":{},"10":{}} also lacks layers 0
    // to 8, yet the number outside the range is named, so missing layers are looked for later. A
    // "macro" entry with an appName and no value is refused for its appName, before its type.
    // Blanks also differ by type: an app path of " " counts as none, while an empty key accepts ""
    // alone and refuses " ".
    const Case cases[] = {
        {"not json", "the file is not JSON"},
        {"{\"0\": ", "the file is not JSON"},
        {"", "the file is not JSON"},
        {"[]", "the file must hold an object of layers \"0\" to \"8\""},
        {"\"layout\"", "the file must hold an object of layers \"0\" to \"8\""},
        {padded(file(), max_layout_file_bytes + 1), "the file is larger than 1 MiB"},
        {file([](Json& d) { d["9"] = Json::object(); }), "Layer 9 is outside 0 to 8"},
        {file([](Json& d) { d["x"] = Json::object(); }), "unexpected member \"x\""},
        {file([](Json& d) { d["name"] = "mine"; }), "unexpected member \"name\""},
        // Numbered members come first, whatever their place in the file.
        {"{\"x\":{},\"10\":{}}", "Layer 10 is outside 0 to 8"},
        {"{\"x\":{},\"09\":{}}", "unexpected member \"x\""},
        {without("3"), "Layer 3 is missing"},
        {without("7"), "Layer 7 is missing"},
        {file([](Json& d) { d["1"] = Json::array(); }), "Layer 1 must be an object of keys"},
        {file([](Json& d) { d["4"]["9"] = entry("empty", ""); }), "Layer 4, key 9 is outside 0 to 8"},
        {file([](Json& d) { d["4"]["k"] = 1; }), "Layer 4: unexpected member \"k\""},
        {file([](Json& d) { d["5"].erase("5"); }), "Layer 5, key 5 is missing"},
        {with_entry("print"), "Layer 2, key 5 must be an object"},
        {with_entry(nullptr), "Layer 2, key 5 must be an object"},
        {with_entry({{"type", "macro"}, {"value", ""}}), "Layer 2, key 5: unknown type \"macro\""},
        {with_entry({{"type", 5}, {"value", ""}}), "Layer 2, key 5: unknown type 5"},
        {with_entry({{"value", ""}}), "Layer 2, key 5: no type"},
        {with_entry({{"type", "empty"}, {"value", "x"}}), "Layer 2, key 5: an empty key has the value \"\""},
        {with_entry({{"type", "empty"}, {"value", " "}}), "Layer 2, key 5: an empty key has the value \"\""},
        {with_entry({{"type", "empty"}}), "Layer 2, key 5: an empty key has the value \"\""},
        {with_entry({{"type", "empty"}, {"value", 0}}), "Layer 2, key 5: an empty key has the value \"\""},
        {with_entry({{"type", "empty"}, {"value", nullptr}}), "Layer 2, key 5: an empty key has the value \"\""},
        {with_entry(entry("app", " ")), "Layer 2, key 5: an app key needs a path"},
        {with_entry(entry("app", "", "x")), "Layer 2, key 5: an app key needs a path"},
        {with_entry({{"type", "app"}, {"value", "p"}, {"appName", 3}}), "Layer 2, key 5: appName must be a text"},
        {with_entry(entry("print", "x", "A")), "Layer 2, key 5: only an app key has an appName"},
        {with_entry({{"type", "macro"}, {"appName", "A"}}), "Layer 2, key 5: only an app key has an appName"},
        // The editor's blanks: tab, line feed, no-break space, ideographic space, the byte order mark.
        {with_entry(entry("print", "\t\n\xC2\xA0\xE3\x80\x80\xEF\xBB\xBF")),
         "Layer 2, key 5: a print key needs a text"},
        {with_entry(entry("print", 7)), "Layer 2, key 5: a print key needs a text"},
        {with_entry(entry("combo", Json::array())), "Layer 2, key 5: a combo needs a list of key names"},
        {with_entry(entry("combo", "A")), "Layer 2, key 5: a combo needs a list of key names"},
        {with_entry(entry("combo", {"A", "ctrl"})), "Layer 2, key 5: unknown key name \"ctrl\""},
        {with_entry(entry("combo", {"A", 5})), "Layer 2, key 5: unknown key name 5"},
        {with_entry(entry("combo", {"A", "A"})), "Layer 2, key 5: key name \"A\" is repeated"},
        {with_entry(entry("combo", {"LEFT_CONTROL", "\t"})), "Layer 2, key 5: unknown key name \"\\t\""},
        {with_entry({{"type", "print"}, {"value", "x"}, {"extra", 1}}), "Layer 2, key 5: unexpected member \"extra\""},
    };
    for (const auto& [text, problem] : cases) {
        const auto parsed = parse_layout_file(text);
        // Ends the test at the first text that parses, since the next line reads the error of a
        // failed result.
        ASSERT_FALSE(parsed) << problem;
        EXPECT_EQ(parsed.error(), problem);
    }
}

// A value nested deeper than any layout is refused before it is parsed: a small file
// of brackets would otherwise overflow the stack. Brackets inside a text are text.
TEST(ParseLayoutFile, RefusesValuesNestedTooDeepWhateverTheirDepth) {
    const std::string too_deep = "the file nests arrays and objects more than 100 deep";
    // Layer 2, key 5's value nested `depth` deep: arrays, or objects; unclosed, a
    // file of a million levels fits under the size limit.
    const auto nested = [](std::size_t depth, bool closed = true, bool objects = false) {
        // The nested value replaces this text in the finished dump instead of being built as Json:
        // an unclosed value cannot be held as Json, and dumping a very deep one would itself
        // recurse level by level.
        const std::string placeholder = "\"nested\"";
        std::string value;
        // A depth of 2 gives [[]] for arrays and {"a":{"a":0}} for objects; the innermost object
        // needs the 0 because a member must have a value.
        for (std::size_t level = 0; level < depth; ++level) value += objects ? "{\"a\":" : "[";
        value += objects ? "0" : "";
        if (closed) value += std::string(depth, objects ? '}' : ']');
        std::string text = with_entry(entry("print", "nested"));
        return text.replace(text.find(placeholder), placeholder.size(), value);
    };
    struct Case {
        std::string what;
        std::string file;
        std::string problem;
    };
    // The rows that end in the print problem show that the file was parsed and the value reached;
    // one level more, 98, changes the answer to the depth problem.
    const Case cases[] = {
        {"10", nested(10), "Layer 2, key 5: a print key needs a text"},
        // The key's own object and the layers make three levels around the value.
        {"97, 100 in all", nested(97), "Layer 2, key 5: a print key needs a text"},
        {"98, 101 in all", nested(98), too_deep},
        {"1,000", nested(1000), too_deep},
        {"100,000", nested(100000), too_deep},
        {"1,000,000", nested(1000000, false), too_deep},
        {"objects 100,000", nested(100000, true, true), too_deep},
    };
    for (const auto& [what, text, problem] : cases) {
        // Makes sure that the size limit is not what refuses the file. Objects take six bytes a
        // level, so 100,000 of them come to 600,000 bytes, and a million unclosed brackets still
        // leave room for the other keys below 1,048,576.
        ASSERT_LE(text.size(), max_layout_file_bytes) << what;
        const auto parsed = parse_layout_file(text);
        ASSERT_FALSE(parsed) << what;
        EXPECT_EQ(parsed.error(), problem) << what;
    }

    // The opening brackets would pass 100 levels if they were counted. The quote in the middle is
    // dumped as \", which does not end the text, so a scan for depth has to know escapes as well
    // as quotes.
    const std::string brackets = std::string(100000, '[') + "\"{{" + std::string(100000, ']');
    const auto parsed = parse_layout_file(with_entry(entry("print", brackets)));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value()[2][5], (LayoutEntry{"print", brackets, ""}));
}

TEST(ParseLayoutFile, TakesAFileOfExactlyOneMebibyte) {
    std::string text = file([](Json& d) { d["0"]["0"] = entry("print", "big"); });
    // The limit itself is allowed: this size parses, while one byte more is refused in the table
    // of problems above. The document is far shorter than the limit, so resize adds spaces and
    // cuts nothing off.
    text.resize(max_layout_file_bytes, ' ');
    EXPECT_TRUE(parse_layout_file(text).ok());
}

}  // namespace
}  // namespace zezo
