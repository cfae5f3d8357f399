#pragma once
// Finding the pad among the serial ports present.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace zezo {

// USB vendor IDs of the boards the pad is built on.
inline constexpr std::uint16_t pad_vendor_ids[] = {0x239A, 0x2E8A};

// The number that orders port names: what follows the leading "COM"s as a decimal
// number ("+" allowed, at most 4294967295), else 0. A device path (/dev/ttyACM1)
// gives the decimal digits its file name ends in, so that of a pad's two interfaces
// the later one wins, as with COM numbers.
std::uint32_t port_number(std::string_view name);

// The pad's port: among the USB ports of the pad's vendors, the one with the highest
// port number, the last listed among equals. Nothing when there is none or the
// listing fails. Keeps no state; safe to call from several threads at once.
std::optional<std::string> find_device_port(platform::SerialPorts& ports = platform::system_serial_ports());

// The same port with its USB vendor and product.
std::optional<platform::PortInfo> find_device(platform::SerialPorts& ports);

}  // namespace zezo
