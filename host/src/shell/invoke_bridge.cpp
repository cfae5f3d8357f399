#include "shell/invoke_bridge.h"

#include <array>
#include <random>

namespace zezo::shell {

namespace {

bool same_key(std::string_view a, std::string_view b) {
    // Compares every byte, so the time taken does not hint at a prefix.
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::string js_string(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

InvokeBridge::InvokeBridge(std::string key) : key_(std::move(key)) {}

std::string InvokeBridge::page_script() const {
    const std::string key = js_string(key_);
    const std::string handler = js_string(message_handler);
    return R"JS((() => {
  const key = )JS" + key + R"JS(;
  const channel = window.webkit.messageHandlers[)JS" + handler + R"JS(];
  const pending = new Map();
  let nextId = 1;
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    channel.postMessage(JSON.stringify({ key, id, cmd: String(cmd), args: args === undefined ? {} : args }));
  });
  const complete = (callKey, id, resolved, value) => {
    const call = callKey === key && pending.get(id);
    if (!call) return;
    pending.delete(id);
    (resolved ? call.resolve : call.reject)(value);
  };
  Object.defineProperty(window, "__BRENVIK__", { value: Object.freeze({ invoke }) });
  Object.defineProperty(window, "__brenvikComplete", { value: complete });
})();
)JS";
}

std::optional<PageCall> InvokeBridge::accept(std::string_view message) const {
    const auto parsed = nlohmann::json::parse(message, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    const auto key = parsed.find("key");
    if (key == parsed.end() || !key->is_string() || !same_key(key->get_ref<const std::string&>(), key_))
        return std::nullopt;
    const auto id = parsed.find("id");
    const auto command = parsed.find("cmd");
    if (id == parsed.end() || !id->is_number_unsigned() || command == parsed.end() || !command->is_string())
        return std::nullopt;
    const auto args = parsed.find("args");
    return PageCall{id->get<std::uint64_t>(), command->get<std::string>(),
                    args == parsed.end() ? nlohmann::json::object() : *args};
}

std::string InvokeBridge::completion_script(std::uint64_t id, bool resolved, std::string_view payload) const {
    return "window.__brenvikComplete(" + js_string(key_) + ", " + std::to_string(id) + ", " +
           (resolved ? "true, " + std::string(payload) : "false, " + js_string(payload)) + ");";
}

std::string InvokeBridge::not_found(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

std::string draw_bridge_key() {
    std::random_device entropy;
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 8; ++i) {
        const auto word = entropy();
        for (int nibble = 0; nibble < 8; ++nibble) key += digits[(word >> (nibble * 4)) & 0xF];
    }
    return key;
}

}  // namespace zezo::shell
