#include "activity_text.h"

#include <cstdio>
#include <ctime>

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
        return pid != event.end() && pid->is_number_integer()
                   ? "started (process " + std::to_string(pid->get<std::int64_t>()) + ")"
                   : "started";
    }
    std::string words = result == "notFound"         ? "not found"
                        : result == "notAllowed"     ? "not allowed to run"
                        : result == "notAProgram"    ? "not a program"
                        : result == "openerFailed"   ? "the opener failed"
                        : result == "nothingToStart" ? "nothing to start (an empty path)"
                                                     : "could not be started";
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

}  // namespace

std::string key_words(const ActivityEvent& event) {
    const auto key = event.find("key");
    if (key == event.end() || !key->is_object()) return "not bound to any key on this computer";
    std::string words =
        "Key " + std::to_string(key->value("key", 0)) + ", layer " + std::to_string(key->value("layer", 0));
    if (const auto name = key->value("name", std::string()); !name.empty()) words += " (" + name + ")";
    return words;
}

std::string event_words(const ActivityEvent& event) {
    const std::string kind = text(event, "kind");
    if (kind == "connected")
        return "The pad connected on " + text(event, "port") + " (USB " + text(event, "vendor") + ":" +
               text(event, "product") + ").";
    if (kind == "disconnected") {
        const auto reason = text(event, "reason");
        return reason.empty() ? "The pad on " + text(event, "port") + " was unplugged."
                              : "The pad on " + text(event, "port") + " could not be opened: " + reason;
    }
    if (kind == "launch") {
        const auto key = event.find("key");
        const bool bound = key != event.end() && key->is_object();
        return (bound ? key_words(event) + ": " : "") + text(event, "path") + " " + launch_result_words(event) +
               (bound ? "." : "; " + key_words(event) + ".");
    }
    if (kind == "upload") {
        const std::string from = text(event, "source") == "window" ? "from the window" : "from the command line";
        const auto lines = event.value("lines", std::uint64_t{0});
        const auto took = event.value("durationMs", std::int64_t{0});
        const std::string measure = std::to_string(lines) + " lines in " + std::to_string(took / 1000) + "." +
                                    std::to_string(took % 1000 / 100) + " s";
        const auto error = text(event, "error");
        return error.empty() ? "Upload " + from + " confirmed (" + measure + ")."
                             : "Upload " + from + " failed (" + measure + "): " + error;
    }
    if (kind == "ignoredLines") {
        const auto count = event.value("count", std::uint64_t{1});
        return (count == 1 ? std::string("1 line") : std::to_string(count) + " lines") +
               " from the pad ignored (not LAUNCH_APP:), the first: \"" + text(event, "first") + "\"";
    }
    if (kind == "invalidText")
        return "A line from the pad on " + text(event, "port") + " was not valid UTF-8; the port was opened again.";
    return "An event of another version: " + kind;
}

std::string event_line(const ActivityEvent& event) {
    const std::string outcome = text(event, "outcome");
    const char* mark = outcome == "failed" ? "failed " : outcome == "ignored" ? "ignored" : "ok     ";
    return local_time(event.value("time", std::int64_t{0})) + "  " + mark + "  " + event_words(event);
}

}  // namespace zezo
