#pragma once
// What the Windows serial seam decides from plain data: a port's kind and USB IDs
// from what Windows records about its device, and which error codes mean a
// time-out. Plain C++, so that every platform tests it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_port.h"

namespace zezo::platform {

// A port as Windows describes its device: the enumerator that found it ("USB",
// "BTHENUM", "PCI", ...) and its hardware IDs, such as
// USB\VID_239A&PID_8107&REV_0100&MI_00. USB when a hardware ID carries the vendor
// and product IDs; otherwise the enumerator decides.
PortInfo describe_windows_port(std::string name, std::string_view enumerator,
                               const std::vector<std::string>& hardware_ids);

// Windows error codes that mean a time-out (ERROR_SEM_TIMEOUT, WAIT_TIMEOUT,
// ERROR_OPERATION_ABORTED, WSAETIMEDOUT and their kin).
bool is_windows_timeout_code(unsigned long code);

}  // namespace zezo::platform
