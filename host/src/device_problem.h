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
    std::string detail;                          // what to show, fix included
    std::optional<platform::PortHolder> holder;  // for busy, when the system names one

    bool operator==(const DeviceProblem&) const = default;
};

// "permission", "busy" or "other".
std::string_view kind_name(DeviceProblem::Kind kind);

// "/dev/ttyACM0 is in use by minicom (process 4242)", or "by another program" when the
// system names no holder: the notice's words, also in the upload's failure.
std::string port_in_use(const std::string& port, const std::optional<platform::PortHolder>& holder);

// The problem behind a failed open of `port`.
DeviceProblem diagnose_open_failure(const std::string& port, const platform::OpenFailure& failure);

}  // namespace zezo
