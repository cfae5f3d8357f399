// The port-number rule (COM names and device paths), compared with a model that
// reads the digits into a wide integer; and discovery over a listing built from the input, which must pick the
// qualifying port with the highest number, the last listed among equals.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "device_discovery.h"

namespace {

std::uint32_t model_digits(std::string_view digits) {
    if (digits.empty()) return 0;
    unsigned __int128 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t model_port_number(std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        // A device path: the digits at its very end, read backwards to the first non-digit.
        std::size_t start = name.size();
        while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
        return model_digits(name.substr(start));
    }
    while (name.starts_with("COM")) name.remove_prefix(3);
    if (name.starts_with('+')) name.remove_prefix(1);
    return model_digits(name);
}

class ListedPorts final : public zezo::platform::SerialPorts {
public:
    std::optional<std::vector<zezo::platform::PortInfo>> listing;
    std::optional<std::vector<zezo::platform::PortInfo>> list() override { return listing; }
    zezo::platform::OpenedPort open(const std::string&, std::chrono::milliseconds) override {
        return zezo::Failure{zezo::platform::OpenFailure{}};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    ListedPorts ports;
    if (input.ConsumeBool()) ports.listing.emplace();
    std::optional<std::string> expected;
    std::uint32_t best = 0;
    while (ports.listing && input.remaining_bytes() > 0) {
        zezo::platform::PortInfo port;
        port.kind = static_cast<zezo::platform::PortKind>(input.ConsumeIntegralInRange<int>(0, 3));
        port.vendor_id = input.ConsumeBool() ? zezo::pad_vendor_ids[input.ConsumeIntegralInRange<int>(0, 1)]
                                             : input.ConsumeIntegral<std::uint16_t>();
        port.product_id = input.ConsumeIntegral<std::uint16_t>();
        port.name = input.ConsumeRandomLengthString(24);

        const std::uint32_t number = zezo::port_number(port.name);
        if (number != model_port_number(port.name)) std::abort();
        const bool qualifies =
            port.kind == zezo::platform::PortKind::usb && (port.vendor_id == 0x239A || port.vendor_id == 0x2E8A);
        if (qualifies && (!expected || number >= best)) {
            expected = port.name;
            best = number;
        }
        ports.listing->push_back(std::move(port));
    }
    if (zezo::find_device_port(ports) != expected) std::abort();
    return 0;
}
