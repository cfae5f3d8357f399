#include "layout_file_check.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "bounded_json.h"
#include "i18n/translation.h"
#include "key_names.h"
#include "layout_files.h"
#include "unicode_white_space.h"
#include "utf8.h"

namespace zezo {

namespace {

using Json = nlohmann::ordered_json;

// Thrown inside the check only, and caught at its edge: the first problem ends it.
struct Refusal {
    std::string text;
};

// Since this never returns, a caller may rely on what it has just tested: after refusing a null
// pointer, the next line can follow it.
[[noreturn]] void refuse(std::string text) { throw Refusal{std::move(text)}; }

// The message with its {where} and the other values filled in.
[[noreturn]] void refuse(std::string_view message,
                         std::initializer_list<std::pair<std::string_view, std::string>> values) {
    refuse(format(message, values));
}

// A value as the file writes it, for a message.
std::string as_written(const Json& value) { return value.dump(); }

// Members in the order the page's script lists an object's members: those named by
// an array index ascending, then the others as they stand in the file. The first
// problem a message names is the same as the page would find.
std::optional<std::uint32_t> array_index(const std::string& name) {
    // Ten digits are the most a 32-bit number takes, and the cap keeps stoull from overflowing
    // below. "0" is an index, but "01" is an ordinary name.
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return std::nullopt;
    if (!std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    const auto number = std::stoull(name);
    // The highest array index is 4294967294; 4294967295 already counts as a name.
    if (number >= 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

std::vector<std::string> members_in_order(const Json& object) {
    std::vector<std::pair<std::uint32_t, std::string>> indexed;
    std::vector<std::string> named;
    for (const auto& [name, value] : object.items()) {
        if (const auto index = array_index(name))
            indexed.emplace_back(*index, name);
        else
            named.push_back(name);
    }
    // Sorted by number, not as text, so "9" comes before "10".
    std::ranges::sort(indexed);
    std::vector<std::string> members;
    members.reserve(indexed.size() + named.size());
    for (auto& [index, name] : indexed) members.push_back(std::move(name));
    members.insert(members.end(), named.begin(), named.end());
    return members;
}

// The file's layers, or one layer's keys (`layer`): only the numbers 0 to 8.
void check_numbered(const Json& object, const std::optional<std::string>& layer) {
    for (const auto& member : members_in_order(object)) {
        if (member.size() == 1 && member[0] >= '0' && member[0] <= '8') continue;
        if (!member.empty() && std::ranges::all_of(member, [](char c) { return c >= '0' && c <= '9'; })) {
            if (!layer) refuse(_("Layer {layer} is outside 0 to 8"), {{"layer", member}});
            refuse(_("Layer {layer}, key {key} is outside 0 to 8"), {{"layer", *layer}, {"key", member}});
        }
        // TRANSLATORS: {member} is the member's name as the file writes it, in quotes.
        if (!layer) refuse(_("unexpected member {member}"), {{"member", as_written(member)}});
        refuse(_("Layer {layer}: unexpected member {member}"), {{"layer", *layer}, {"member", as_written(member)}});
    }
}

// Blank as the page's editor trims a text: Unicode's white space less U+0085, and
// the byte order mark.
bool is_blank(std::string_view text) {
    // Steps by whole code points, as one white space character can take several bytes. An empty
    // text is blank; one that does not decode is not.
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = utf8::decode(text.substr(at));
        const auto c = decoded.code_point;
        if (!decoded.valid || !(c == 0xFEFF || (c != 0x85 && is_unicode_white_space(c)))) return false;
        at += decoded.length;
    }
    return true;
}

// Null means the member is absent; a JSON null in the file gives a pointer to a null value
// instead.
const Json* member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::vector<std::string> combo_names(const Json* value, const std::string& where) {
    if (!value || !value->is_array() || value->empty())
        refuse(_("{where}: a combo needs a list of key names"), {{"where", where}});
    std::vector<std::string> names;
    for (const auto& name : *value) {
        // TRANSLATORS: {name} is the key name as the file writes it, in quotes.
        if (!name.is_string() || !is_key_name(name.get_ref<const std::string&>()))
            refuse(_("{where}: unknown key name {name}"), {{"where", where}, {"name", as_written(name)}});
        if (std::ranges::find(names, name.get_ref<const std::string&>()) != names.end())
            refuse(_("{where}: key name {name} is repeated"), {{"where", where}, {"name", as_written(name)}});
        names.push_back(name.get<std::string>());
    }
    return names;
}

// `where` names the key: "Layer 3, key 4".
LayoutEntry checked_entry(const Json* entry, const std::string& where) {
    // TRANSLATORS: {where} names a key of the file, as "Layer 3, key 4".
    if (!entry) refuse(_("{where} is missing"), {{"where", where}});
    if (!entry->is_object()) refuse(_("{where} must be an object"), {{"where", where}});
    for (const auto& name : members_in_order(*entry)) {
        if (name != "type" && name != "value" && name != "appName")
            refuse(_("{where}: unexpected member {member}"), {{"where", where}, {"member", as_written(name)}});
    }
    const Json* type = member(*entry, "type");
    const Json* value = member(*entry, "value");
    const Json* app_name = member(*entry, "appName");
    // A missing appName and a null one both mean none.
    // TRANSLATORS: appName, type, "app", "print", "combo" and "empty" are the file's own words and stay.
    if (app_name && !app_name->is_null() && !app_name->is_string())
        refuse(_("{where}: appName must be a text"), {{"where", where}});
    const std::string name = app_name && app_name->is_string() ? app_name->get<std::string>() : std::string();
    const bool is_app = type && *type == "app";
    if (!is_app && !name.empty()) refuse(_("{where}: only an app key has an appName"), {{"where", where}});
    const bool is_text = value && value->is_string() && !is_blank(value->get_ref<const std::string&>());

    if (!type) refuse(_("{where}: no type"), {{"where", where}});
    if (*type == "empty") {
        const bool empty_text = value && value->is_string() && value->get_ref<const std::string&>().empty();
        if (!empty_text) refuse(_("{where}: an empty key has the value \"\""), {{"where", where}});
        return LayoutEntry{};
    }
    if (*type == "app" || *type == "print") {
        if (!is_text)
            refuse(is_app ? _("{where}: an app key needs a path") : _("{where}: a print key needs a text"),
                   {{"where", where}});
        return LayoutEntry{type->get<std::string>(), value->get<std::string>(), is_app ? name : std::string()};
    }
    if (*type == "combo") return LayoutEntry{"combo", combo_names(value, where), ""};
    // TRANSLATORS: {type} is the type as the file writes it.
    refuse(_("{where}: unknown type {type}"), {{"where", where}, {"type", as_written(*type)}});
}

Layout checked_layout(std::string_view text) {
    if (text.size() > max_layout_file_bytes) refuse(_("the file is larger than 1 MiB"));
    if (nests_too_deep(text))
        refuse(_("the file nests arrays and objects more than {depth} deep"),
               {{"depth", std::to_string(max_json_depth)}});
    const auto document = Json::parse(text, nullptr, false);
    if (document.is_discarded()) refuse(_("the file is not JSON"));
    if (!document.is_object()) refuse(_("the file must hold an object of layers \"0\" to \"8\""));
    check_numbered(document, std::nullopt);
    Layout layout;
    for (int layer = 0; layer < layer_count; ++layer) {
        const auto layer_name = std::to_string(layer);
        const Json* keys = member(document, layer_name.c_str());
        if (!keys) refuse(_("Layer {layer} is missing"), {{"layer", layer_name}});
        if (!keys->is_object()) refuse(_("Layer {layer} must be an object of keys"), {{"layer", layer_name}});
        check_numbered(*keys, layer_name);
        for (int key = 0; key < key_count; ++key) {
            const auto key_name = std::to_string(key);
            const auto where = format(_("Layer {layer}, key {key}"), {{"layer", layer_name}, {"key", key_name}});
            layout[layer][key] = checked_entry(member(*keys, key_name.c_str()), where);
        }
    }
    return layout;
}

}  // namespace

Result<Layout> parse_layout_file(std::string_view text) {
    try {
        return checked_layout(text);
    } catch (Refusal& refusal) {
        return Failure{std::move(refusal.text)};
    }
}

}  // namespace zezo
