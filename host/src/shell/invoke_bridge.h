#pragma once
// The page side of the bridge: the script that gives the page its invoke function
// and the host's events, the checks on what the page posts back, and the scripts
// that complete calls and send events, all carrying the run's key. No GUI types here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace zezo::shell {

struct PageCall {
    std::uint64_t id;
    std::string command;
    nlohmann::json args;
};

// A page has loaded and asks for the state the host keeps for it.
struct PageReady {};

using PageMessage = std::variant<PageCall, PageReady>;

class InvokeBridge {
public:
    // The name under which the page posts its messages to the host.
    static constexpr std::string_view message_handler = "brenvikBridge";

    explicit InvokeBridge(std::string key);

    // Defines window.__BRENVIK__ (invoke_bridge.js) with the key, and the languages the
    // page speaks from its first drawing: {"chosen": the settings' language or "",
    // "system": the system's languages in order}.
    std::string page_script(const nlohmann::json& language = nullptr) const;

    // A message posted by the page, or nothing when it is malformed or does not carry
    // the key (such calls are refused unanswered).
    std::optional<PageMessage> accept(std::string_view message) const;

    // Script that completes call `id` in the page: resolved with JSON text, or
    // rejected with an error text.
    std::string completion_script(std::uint64_t id, bool resolved, std::string_view payload) const;

    // Script that hands the page's listeners of `name` the event's JSON text.
    std::string event_script(std::string_view name, std::string_view payload) const;

    // The text with which the shell rejects a name that is not a command.
    static std::string not_found(std::string_view command);

private:
    std::string key_;
};

// A fresh random key (256 bits, hex) from the system's entropy source.
std::string draw_bridge_key();

}  // namespace zezo::shell
