/*
 * Builds the scripts the host runs in the page and checks the messages the page posts back. One
 * key, fixed when the bridge is constructed, ties both directions together: it is written into
 * each script, and a message without it is refused before its other fields are looked at. The
 * bridge holds no record of open calls, so the caller keeps each call's id for its completion.
 */
#include "shell/invoke_bridge.h"

#include <random>

#include "bounded_json.h"
#include "invoke_bridge_js.h"

namespace zezo::shell {

namespace {

bool same_key(std::string_view a, std::string_view b) {
    // Compares every byte, so the time taken does not hint at a prefix.
    if (a.size() != b.size()) return false;
    // Gathers the differing bits of all byte pairs; one mismatch anywhere leaves it nonzero.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// A quoted literal with its escapes; invalid UTF-8 is replaced, where the default error handler
// would throw.
std::string js_string(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

InvokeBridge::InvokeBridge(std::string key) : key_(std::move(key)) {}

std::string InvokeBridge::page_script(const nlohmann::json& language) const {
    return "(" + std::string(invoke_bridge_js) + ")(" + js_string(key_) + ", " + js_string(message_handler) + ", " +
           language.dump(-1, ' ', true) + ");\n";
}

std::optional<PageMessage> InvokeBridge::accept(std::string_view message) const {
    const auto parsed = parse_bounded_json(message);
    if (!parsed.is_object()) return std::nullopt;
    const auto key = parsed.find("key");
    if (key == parsed.end() || !key->is_string() || !same_key(key->get_ref<const std::string&>(), key_))
        return std::nullopt;
    // Only the JSON value true counts, not 1 or "true"; such a message needs no id or command.
    if (const auto ready = parsed.find("ready"); ready != parsed.end() && *ready == true) return PageReady{};
    const auto id = parsed.find("id");
    const auto command = parsed.find("cmd");
    // An id such as -1, 1.5 or "7" is refused, since the completion must name the same unsigned
    // number.
    if (id == parsed.end() || !id->is_number_unsigned() || command == parsed.end() || !command->is_string())
        return std::nullopt;
    const auto args = parsed.find("args");
    return PageCall{id->get<std::uint64_t>(), command->get<std::string>(),
                    args == parsed.end() ? nlohmann::json::object() : *args};
}

std::string InvokeBridge::completion_script(std::uint64_t id, bool resolved, std::string_view payload) const {
    // A resolved payload goes in unquoted as an expression, so it must already be JSON text; an
    // error is plain text and gets quoted here.
    return "window.__brenvikComplete(" + js_string(key_) + ", " + std::to_string(id) + ", " +
           (resolved ? "true, " + std::string(payload) : "false, " + js_string(payload)) + ");";
}

std::string InvokeBridge::event_script(std::string_view name, std::string_view payload) const {
    return "window.__brenvikEvent(" + js_string(key_) + ", " + js_string(name) + ", " + std::string(payload) + ");";
}

std::string InvokeBridge::not_found(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

std::string draw_bridge_key() {
    std::random_device entropy;
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    // 8 words of 8 hex digits make 64 characters, lowest nibble first: 0x1234abcd is written
    // "dcba4321".
    for (int i = 0; i < 8; ++i) {
        const auto word = entropy();
        for (int nibble = 0; nibble < 8; ++nibble) key += digits[(word >> (nibble * 4)) & 0xF];
    }
    return key;
}

}  // namespace zezo::shell
