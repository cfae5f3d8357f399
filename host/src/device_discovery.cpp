#include "device_discovery.h"

#include <algorithm>

namespace zezo {

namespace {

// Digits only, at most 4294967295; anything else (empty text included) is 0.
std::uint32_t decimal(std::string_view digits) {
    if (digits.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value cannot wrap, however long the text is.
        if (value > UINT32_MAX) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t port_number(std::string_view name) {
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        const std::string_view file = name.substr(slash + 1);
        const std::size_t last_other = file.find_last_not_of("0123456789");
        // In /dev/ttyACM1 the last non-digit is the M, so "1" is parsed; a file name ending in a
        // non-digit leaves empty text, hence 0.
        return decimal(last_other == std::string_view::npos ? file : file.substr(last_other + 1));
    }
    while (name.starts_with("COM")) name.remove_prefix(3);
    if (name.starts_with('+')) name.remove_prefix(1);
    return decimal(name);
}

std::optional<platform::PortInfo> find_device(platform::SerialPorts& ports) {
    const auto listing = ports.list();
    if (!listing) return std::nullopt;

    const platform::PortInfo* best = nullptr;
    std::uint32_t best_number = 0;
    for (const auto& port : *listing) {
        const bool is_pad = port.kind == platform::PortKind::usb &&
                            std::ranges::find(pad_vendor_ids, port.vendor_id) != std::end(pad_vendor_ids);
        if (!is_pad) continue;
        // ">=" so that the last listed wins among equal numbers.
        const std::uint32_t number = port_number(port.name);
        if (!best || number >= best_number) best = &port, best_number = number;
    }
    if (!best) return std::nullopt;
    return *best;
}

std::optional<std::string> find_device_port(platform::SerialPorts& ports) {
    auto device = find_device(ports);
    if (!device) return std::nullopt;
    return std::move(device->name);
}

}  // namespace zezo
