#pragma once
// What the system tells about a serial device node without opening it: which group
// may open it, and which processes have it open. Says why a port would not open.

#include <optional>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace zezo::platform {

// The group that owns the node, when its members may read and write it and it is
// not the administrator's group: joining it would give access.
std::optional<std::string> device_node_access_group(const std::string& path);

// The other processes that have the node open, as far as this user may look into
// them; the most recently started first.
std::vector<PortHolder> device_node_holders(const std::string& path);

}  // namespace zezo::platform
