/*
 * Feeds port descriptions and error codes to the Windows rules for serial ports and checks the
 * answers, with no real port needed. One test passes an enumerator name and a list of hardware ID
 * strings and compares the resulting kind and USB IDs; the other asks which system error codes
 * count as a time-out. Both walk a table or list and print the row or code with a failed check, so
 * one run shows all the rows that fail.
 */
#include "platform/windows/serial_rules.h"

#include <gtest/gtest.h>

namespace zezo::platform {
namespace {

TEST(WindowsPortDescription, ReadsUsbIdsFromHardwareIds) {
    struct Case {
        const char* what;
        std::string enumerator;
        std::vector<std::string> hardware_ids;
        PortKind kind;
        std::uint16_t vendor_id, product_id;
    };
    const Case cases[] = {
        {"a pad's CDC interface",
         "USB",
         {"USB\\VID_239A&PID_8107&REV_0100&MI_00", "USB\\VID_239A&PID_8107&MI_00"},
         PortKind::usb,
         0x239A,
         0x8107},
        {"no revision or interface", "USB", {"USB\\VID_2E8A&PID_000A"}, PortKind::usb, 0x2E8A, 0x000A},
        {"lower case", "usb", {"usb\\vid_2e8a&pid_f00d&rev_0100"}, PortKind::usb, 0x2E8A, 0xF00D},
        {"the IDs in a later entry", "USB", {"USB\\Class_02", "USB\\VID_239A&PID_0001"}, PortKind::usb, 0x239A, 1},
        {"a Bluetooth link",
         "BTHENUM",
         {"BTHENUM\\{00001101-0000-1000-8000-00805f9b34fb}_LOCALMFG&0002"},
         PortKind::bluetooth,
         0,
         0},
        {"a card", "PCI", {"PCI\\VEN_1415&DEV_C158"}, PortKind::pci, 0, 0},
        {"a built-in port", "ACPI", {"ACPI\\PNP0501", "*PNP0501"}, PortKind::unknown, 0, 0},
        {"no hardware IDs", "", {}, PortKind::unknown, 0, 0},
        {"an FTDI bus name", "FTDIBUS", {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"}, PortKind::unknown, 0, 0},
        {"three hex digits", "USB", {"USB\\VID_239&PID_8107"}, PortKind::unknown, 0, 0},
        {"five hex digits", "USB", {"USB\\VID_239AB&PID_8107"}, PortKind::unknown, 0, 0},
        {"not hex", "USB", {"USB\\VID_23G9&PID_8107"}, PortKind::unknown, 0, 0},
        {"no product", "USB", {"USB\\VID_239A"}, PortKind::unknown, 0, 0},
        {"product cut short", "USB", {"USB\\VID_239A&PID_81"}, PortKind::unknown, 0, 0},
        {"junk after the product", "USB", {"USB\\VID_239A&PID_8107X"}, PortKind::unknown, 0, 0},
        {"the prefix elsewhere", "ROOT", {"ROOT\\USB\\VID_239A&PID_8107"}, PortKind::unknown, 0, 0},
    };
    for (const auto& c : cases) {
        // The port name plays no part in the rules and must come back as given, also for a port of
        // unknown kind.
        const PortInfo info = describe_windows_port("COM7", c.enumerator, c.hardware_ids);
        EXPECT_EQ(info.name, "COM7") << c.what;
        EXPECT_EQ(info.kind, c.kind) << c.what;
        EXPECT_EQ(info.vendor_id, c.vendor_id) << c.what;
        EXPECT_EQ(info.product_id, c.product_id) << c.what;
    }
}

// Close neighbours pin single codes: 121 counts but 120 and 122 do not, and 15403 counts but 15404
// does not. A rule that accepted a range around a listed code would fail here.
TEST(WindowsTimeoutCodes, AreExactlyTheTimeOutClass) {
    for (const unsigned long code :
         {121, 258, 594, 995, 1053, 1121, 1460, 5910, 7012, 7040, 8014, 8226, 9705, 10060, 13805, 15402, 15403})
        EXPECT_TRUE(is_windows_timeout_code(code)) << code;
    // Near misses and the errors of a vanished device.
    for (const unsigned long code : {0, 2, 5, 6, 22, 31, 120, 122, 1167, 10054, 10061, 15404})
        EXPECT_FALSE(is_windows_timeout_code(code)) << code;
}

}  // namespace
}  // namespace zezo::platform
