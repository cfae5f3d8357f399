#pragma once
// Why the pad's port, although present, would not open: in plain words for the user,
// with the fix. The device listener learns it from its own failed open.

#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace zezo {

struct DeviceProblem {
    enum class Kind { permission, busy, other };

    std::string port;
    Kind kind = Kind::other;
    std::string detail;                          // what to show, fix included, in English
    std::optional<platform::PortHolder> holder;  // for busy, when the system names one
    // What the words are made of: the system's reason (other), the group whose members
    // may open the port and whether the package's device rule is in (permission).
    std::string reason{};
    std::optional<std::string> access_group{};
    bool device_rule_installed = false;

    bool operator==(const DeviceProblem&) const = default;
};

// "permission", "busy" or "other".
std::string_view kind_name(DeviceProblem::Kind kind);

// "/dev/ttyACM0 is in use by minicom (process 4242)", or "by another program" when the
// system names no holder: the notice's words, also in the upload's failure.
std::string port_in_use(const std::string& port, const std::optional<platform::PortHolder>& holder);

// The problem behind a failed open of `port`.
DeviceProblem diagnose_open_failure(const std::string& port, const platform::OpenFailure& failure);

// The detail in the user's language, for the page and the command line's human output;
// the detail itself stays English, a value of the commands' JSON.
std::string problem_text(const DeviceProblem& problem);

}  // namespace zezo
