#include "device_problem.h"

#include "i18n/translation.h"

namespace zezo {

namespace {

// Compares with the portable std::errc conditions, so a system's own code matches through its
// category. A code that equals none of them, even an empty one, gives other.
DeviceProblem::Kind kind_of(const std::error_code& code) {
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
        return DeviceProblem::Kind::permission;
    }
    if (code == std::errc::device_or_resource_busy) return DeviceProblem::Kind::busy;
    return DeviceProblem::Kind::other;
}

using Wording = std::string (*)(std::string_view message);

std::string english(std::string_view message) { return std::string(message); }

std::string translated(std::string_view message) { return _(message); }

// The package is worth installing only while its device rule is missing.
std::string permission_words(const DeviceProblem& problem, Wording words) {
    const std::string& port = problem.port;
    if (!problem.access_group)
        return format(problem.device_rule_installed
                          ? words(N_("Brenvik Zezo may not open {port}."))
                          : words(N_("Brenvik Zezo may not open {port}. Install the brenvik-zezo package: its "
                                     "device rule gives the logged-in user access.")),
                      {{"port", port}});
    return format(problem.device_rule_installed
                      // TRANSLATORS: {group} is the system's group name and stays as it is.
                      ? words(N_("Brenvik Zezo may not open {port}. Add your user to the group \"{group}\" and "
                                 "log in again."))
                      // TRANSLATORS: {group} is the system's group name; brenvik-zezo, the package's.
                      : words(N_("Brenvik Zezo may not open {port}. Install the brenvik-zezo package: its device "
                                 "rule gives the logged-in user access, or add your user to the group \"{group}\" "
                                 "and log in again.")),
                  {{"port", port}, {"group", *problem.access_group}});
}

std::string busy_words(const DeviceProblem& problem, Wording words) {
    if (!problem.holder)
        return format(words(N_("{port} is in use by another program. Close it, and the pad connects.")),
                      {{"port", problem.port}});
    // TRANSLATORS: {program} is the holding program's file name, {pid} its process number.
    return format(words(N_("{port} is in use by {program} (process {pid}). Close it, and the pad connects.")),
                  {{"port", problem.port},
                   {"program", problem.holder->program},
                   {"pid", std::to_string(problem.holder->process_id)}});
}

std::string other_words(const DeviceProblem& problem, Wording words) {
    // TRANSLATORS: {reason} is the system's own words.
    return format(
        words(N_("Brenvik Zezo could not open {port}: {reason}.")),
        {{"port", problem.port}, {"reason", problem.reason.empty() ? words(N_("unknown error")) : problem.reason}});
}

std::string problem_words(const DeviceProblem& problem, Wording words) {
    switch (problem.kind) {
    case DeviceProblem::Kind::permission: return permission_words(problem, words);
    case DeviceProblem::Kind::busy: return busy_words(problem, words);
    case DeviceProblem::Kind::other: break;
    }
    return other_words(problem, words);
}

}  // namespace

std::string port_in_use(const std::string& port, const std::optional<platform::PortHolder>& holder) {
    if (!holder) return port + " is in use by another program";
    return port + " is in use by " + holder->program + " (process " + std::to_string(holder->process_id) + ")";
}

std::string_view kind_name(DeviceProblem::Kind kind) {
    switch (kind) {
    case DeviceProblem::Kind::permission: return "permission";
    case DeviceProblem::Kind::busy: return "busy";
    // Leaves for the return below, which also answers a value outside the enumerators.
    case DeviceProblem::Kind::other: break;
    }
    return "other";
}

DeviceProblem diagnose_open_failure(const std::string& port, const platform::OpenFailure& failure) {
    DeviceProblem problem{port, kind_of(failure.code), {}, {}};
    switch (problem.kind) {
    case DeviceProblem::Kind::permission:
        problem.access_group = failure.access_group;
        problem.device_rule_installed = failure.device_rule_installed;
        break;
    case DeviceProblem::Kind::busy:
        if (!failure.holders.empty()) problem.holder = failure.holders.front();
        break;
    case DeviceProblem::Kind::other: problem.reason = failure.reason; break;
    }
    problem.detail = problem_words(problem, english);
    return problem;
}

std::string problem_text(const DeviceProblem& problem) { return problem_words(problem, translated); }

}  // namespace zezo
