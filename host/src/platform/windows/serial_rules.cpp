/*
 * Turns the texts Windows gives for a serial port into a PortInfo, and sorts the error codes of a
 * read into time-outs and real failures. A USB hardware ID decides first; the enumerator's name is
 * looked at only when no ID parses.
 */
#include "platform/windows/serial_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace zezo::platform {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    // The size test comes first because std::equal reads as many characters of the text as the
    // prefix has.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
}

// Exactly four hex digits, then the end or '&'; consumes the digits.
std::optional<std::uint16_t> hex_field(std::string_view& text) {
    // A longer field is refused, not cut: "1A2B&PID_" passes, "1A2B3" does not.
    if (text.size() < 4 || (text.size() > 4 && text[4] != '&')) return std::nullopt;
    unsigned value = 0;
    for (const char c : text.substr(0, 4)) {
        const int digit = hex_digit(c);
        if (digit < 0) return std::nullopt;
        // For "1A2B" the value runs 1, 26, 418, 6699.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    text.remove_prefix(4);
    return static_cast<std::uint16_t>(value);
}

struct UsbIds {
    std::uint16_t vendor_id;
    std::uint16_t product_id;
};

// USB\VID_xxxx&PID_xxxx, optionally followed by &REV_..., &MI_... and the like.
std::optional<UsbIds> usb_ids(std::string_view hardware_id) {
    constexpr std::string_view vendor_prefix = "USB\\VID_";
    constexpr std::string_view product_prefix = "&PID_";
    if (!starts_with_ignoring_case(hardware_id, vendor_prefix)) return std::nullopt;
    hardware_id.remove_prefix(vendor_prefix.size());
    const auto vendor = hex_field(hardware_id);
    // hex_field stops before the '&', which the product prefix then matches; an ID that ends after
    // the vendor fails here.
    if (!vendor || !starts_with_ignoring_case(hardware_id, product_prefix)) return std::nullopt;
    hardware_id.remove_prefix(product_prefix.size());
    const auto product = hex_field(hardware_id);
    if (!product) return std::nullopt;
    return UsbIds{*vendor, *product};
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with_ignoring_case(a, b);
}

}  // namespace

PortInfo describe_windows_port(std::string name, std::string_view enumerator,
                               const std::vector<std::string>& hardware_ids) {
    PortInfo info{std::move(name), PortKind::unknown, 0, 0};
    for (const auto& id : hardware_ids) {
        // The first ID that parses wins, and IDs of other forms are passed over.
        if (const auto ids = usb_ids(id)) {
            info.kind = PortKind::usb;
            info.vendor_id = ids->vendor_id;
            info.product_id = ids->product_id;
            return info;
        }
    }
    if (equals_ignoring_case(enumerator, "BTHENUM"))
        info.kind = PortKind::bluetooth;
    else if (equals_ignoring_case(enumerator, "PCI"))
        info.kind = PortKind::pci;
    // With no match the kind stays unknown and both numbers stay 0.
    return info;
}

// A listed code makes WindowsPort::read treat the transfer as having brought nothing and go on to
// check the line status; any other code is returned as an error.
bool is_windows_timeout_code(unsigned long code) {
    constexpr std::array<unsigned long, 17> codes{121,  258,  594,  995,  1053,  1121,  1460,  5910, 7012,
                                                  7040, 8014, 8226, 9705, 10060, 13805, 15402, 15403};
    return std::ranges::find(codes, code) != codes.end();
}

}  // namespace zezo::platform
