#include "device_problem.h"

namespace zezo {

namespace {

DeviceProblem::Kind kind_of(const std::error_code& code) {
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
        return DeviceProblem::Kind::permission;
    }
    if (code == std::errc::device_or_resource_busy) return DeviceProblem::Kind::busy;
    return DeviceProblem::Kind::other;
}

// The package is worth installing only while its device rule is missing.
std::string permission_detail(const std::string& port, const platform::OpenFailure& failure) {
    const std::string refused = "Brenvik Zezo may not open " + port + ".";
    const std::optional<std::string>& group = failure.access_group;
    if (failure.device_rule_installed)
        return group ? refused + " Add your user to the group \"" + *group + "\" and log in again." : refused;
    std::string detail = refused + " Install the brenvik-zezo package: its device rule gives the logged-in user access";
    if (group) detail += ", or add your user to the group \"" + *group + "\" and log in again";
    return detail + ".";
}

std::string busy_detail(const std::string& port, const std::optional<platform::PortHolder>& holder) {
    return port_in_use(port, holder) + ". Close it, and the pad connects.";
}

std::string other_detail(const std::string& port, const std::string& error) {
    return "Brenvik Zezo could not open " + port + ": " + (error.empty() ? "unknown error" : error) + ".";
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
    case DeviceProblem::Kind::other: break;
    }
    return "other";
}

DeviceProblem diagnose_open_failure(const std::string& port, const platform::OpenFailure& failure) {
    DeviceProblem problem{port, kind_of(failure.code), {}, {}};
    switch (problem.kind) {
    case DeviceProblem::Kind::permission: problem.detail = permission_detail(port, failure); break;
    case DeviceProblem::Kind::busy:
        if (!failure.holders.empty()) problem.holder = failure.holders.front();
        problem.detail = busy_detail(port, problem.holder);
        break;
    case DeviceProblem::Kind::other: problem.detail = other_detail(port, failure.reason); break;
    }
    return problem;
}

}  // namespace zezo
