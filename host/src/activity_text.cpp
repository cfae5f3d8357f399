#include "activity_text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "i18n/translation.h"
#include "utf8.h"

namespace zezo {

namespace {

std::string text(const ActivityEvent& event, const char* key) {
    const auto found = event.find(key);
    return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string launch_result_words(const ActivityEvent& event) {
    const std::string result = text(event, "result");
    if (result == "started") {
        const auto pid = event.find("pid");
        // TRANSLATORS: how a program the pad asked for went; follows its path ("{path} {result}").
        return pid != event.end() && pid->is_number_integer()
                   ? format(_("started (process {pid})"), {{"pid", std::to_string(pid->get<std::int64_t>())}})
                   : _("started");
    }
    // TRANSLATORS: how a program the pad asked for went; follows its path ("{path} {result}").
    std::string words = result == "notFound"         ? _("not found")
                        : result == "notAllowed"     ? _("not allowed to run")
                        : result == "notAProgram"    ? _("not a program")
                        : result == "openerFailed"   ? _("the opener failed")
                        : result == "nothingToStart" ? _("nothing to start (an empty path)")
                                                     : _("could not be started");
    // The detail is the system's own words.
    if (const auto detail = text(event, "detail"); !detail.empty()) words += " (" + detail + ")";
    return words;
}

std::string local_time(std::int64_t milliseconds) {
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char shown[32];
    std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", &local);
    return shown;
}

std::string upload_words(const ActivityEvent& event) {
    const auto lines = event.value("lines", std::uint64_t{0});
    const auto took = event.value("durationMs", std::int64_t{0});
    // TRANSLATORS: an upload's size and time, e.g. "5 lines in 1.2 s".
    const auto measure = format(
        ngettext("{lines} lines in {seconds} s", "{lines} lines in {seconds} s", static_cast<unsigned long>(lines)),
        {{"lines", std::to_string(lines)},
         {"seconds", std::to_string(took / 1000) + "." + std::to_string(took % 1000 / 100)}});
    const bool from_window = text(event, "source") == "window";
    const auto error = text(event, "error");
    // TRANSLATORS: {measure} is e.g. "5 lines in 1.2 s"; {error} the upload's failure.
    if (!error.empty())
        return format(from_window ? _("Upload from the window failed ({measure}): {error}")
                                  : _("Upload from the command line failed ({measure}): {error}"),
                      {{"measure", measure}, {"error", error}});
    return format(from_window ? _("Upload from the window confirmed ({measure}).")
                              : _("Upload from the command line confirmed ({measure})."),
                  {{"measure", measure}});
}

// The outcome's mark, every mark as wide as the widest, so that the words line up.
std::string mark(const std::string& outcome) {
    // TRANSLATORS: how an event of the activity ended, in the command line's listing.
    const std::string marks[] = {_("ok"), _("failed"), _("ignored")};
    std::size_t widest = 0;
    for (const auto& shown : marks) widest = std::max(widest, utf8::code_points(shown));
    std::string shown = outcome == "failed" ? marks[1] : outcome == "ignored" ? marks[2] : marks[0];
    return shown + std::string(widest - utf8::code_points(shown), ' ');
}

}  // namespace

std::string key_words(const ActivityEvent& event) {
    const auto key = event.find("key");
    if (key == event.end() || !key->is_object()) return _("not bound to any key on this computer");
    const auto number = std::to_string(key->value("key", 0));
    const auto layer = std::to_string(key->value("layer", 0));
    if (const auto name = key->value("name", std::string()); !name.empty())
        // TRANSLATORS: {name} is the name the user gave the key's program.
        return format(_("Key {key}, layer {layer} ({name})"), {{"key", number}, {"layer", layer}, {"name", name}});
    return format(_("Key {key}, layer {layer}"), {{"key", number}, {"layer", layer}});
}

std::string event_words(const ActivityEvent& event) {
    const std::string kind = text(event, "kind");
    const auto port = text(event, "port");
    if (kind == "connected")
        // TRANSLATORS: {vendor}:{product} are the pad's USB numbers.
        return format(_("The pad connected on {port} (USB {vendor}:{product})."),
                      {{"port", port}, {"vendor", text(event, "vendor")}, {"product", text(event, "product")}});
    if (kind == "disconnected") {
        const auto reason = text(event, "reason");
        if (reason.empty()) return format(_("The pad on {port} was unplugged."), {{"port", port}});
        // TRANSLATORS: {reason} is why, in the device notice's words.
        return format(_("The pad on {port} could not be opened: {reason}"), {{"port", port}, {"reason", reason}});
    }
    if (kind == "launch") {
        const auto key = event.find("key");
        const std::initializer_list<std::pair<std::string_view, std::string>> values{
            {"key", key_words(event)}, {"path", text(event, "path")}, {"result", launch_result_words(event)}};
        // TRANSLATORS: {key} is e.g. "Key 4, layer 0 (Notes)", {path} the program's path,
        // {result} how it went, e.g. "started (process 4242)".
        if (key != event.end() && key->is_object()) return format(_("{key}: {path} {result}."), values);
        // TRANSLATORS: {key} says that no key has the path, {path} the program's path,
        // {result} how it went, e.g. "not found".
        return format(_("{path} {result}; {key}."), values);
    }
    if (kind == "upload") return upload_words(event);
    if (kind == "ignoredLines") {
        const auto count = event.value("count", std::uint64_t{1});
        // TRANSLATORS: LAUNCH_APP: is the pad's word and stays; {first} is the first line as the pad sent it.
        return format(ngettext("{count} line from the pad ignored (not LAUNCH_APP:), the first: \"{first}\"",
                               "{count} lines from the pad ignored (not LAUNCH_APP:), the first: \"{first}\"",
                               static_cast<unsigned long>(count)),
                      {{"count", std::to_string(count)}, {"first", text(event, "first")}});
    }
    if (kind == "invalidText")
        return format(_("A line from the pad on {port} was not valid UTF-8; the port was opened again."),
                      {{"port", port}});
    // TRANSLATORS: {kind} is the event's name as a newer version records it.
    return format(_("An event of another version: {kind}"), {{"kind", kind}});
}

std::string event_line(const ActivityEvent& event) {
    return local_time(event.value("time", std::int64_t{0})) + "  " + mark(text(event, "outcome")) + "  " +
           event_words(event);
}

std::string launch_failed_summary() { return _("A key of the pad started nothing."); }

}  // namespace zezo
