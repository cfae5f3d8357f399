/*
 * Checks how a pad's port is picked from the serial port listing, without hardware. The first two
 * tests pin the number read from a port's name, where 0 also stands for no usable number. The
 * later ones put a listing into a fake set of ports and check the name that comes back: the
 * highest number among USB ports of the accepted vendors, with ties going to the last one listed.
 * The fake also records opened names and counts listings, which shows that discovery opens nothing
 * and asks again on every call.
 */
#include "device_discovery.h"

#include <gtest/gtest.h>

#include "fake_serial.h"

namespace zezo {
namespace {

using platform::PortKind;
using testing::FakeSerialPorts;
using testing::other_port;
using testing::usb_port;

TEST(PortNumber, ReadsTheNumberAfterTheComPrefixes) {
    struct Case {
        const char* name;
        std::uint32_t number;
    };
    // Repeated COM prefixes are dropped, then at most one plus sign, and the rest must be digits
    // to the very end: COMCOM4 gives 4, but COM++5 gives 0. The value must fit 32 bits, so
    // 4294967295 is kept while 4294967296 gives 0 instead of wrapping.
    const Case cases[] = {
        {"COM5", 5},
        {"COM12", 12},
        {"COM007", 7},
        {"COMCOM4", 4},
        {"COM+5", 5},
        {"com9", 0},
        {"COM-5", 0},
        {"COM4294967296", 0},
        {"COM4294967295", 4294967295u},
        {"COM", 0},
        {"COM+", 0},
        {"COM++5", 0},
        {"COM 5", 0},
        {"COM5 ", 0},
        {"COM5a", 0},
        {"7", 7},
        {"COM99999999999999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(port_number(c.name), c.number) << c.name;
}

TEST(PortNumber, ReadsTheDigitsADevicePathEndsIn) {
    struct Case {
        const char* name;
        std::uint32_t number;
    };
    // In a path only the closing run of digits counts, so a sign before it is passed over:
    // /dev/ttyACM-5 gives 5 where COM-5 gives 0. /dev/ttyACM0 and /dev/ttyS both give 0, so a true
    // port 0 ranks no higher than a path without digits.
    const Case cases[] = {
        {"/dev/ttyACM0", 0},
        {"/dev/ttyACM1", 1},
        {"/dev/ttyUSB12", 12},
        {"/dev/ttyACM007", 7},
        {"/dev/ttyS", 0},
        {"/dev/cu.usbmodem14101", 14101},
        {"/dev/tty3x", 0},
        {"/dev/ttyACM4294967295", 4294967295u},
        {"/dev/ttyACM4294967296", 0},
        {"/dev/COM5", 5},
        {"/dev/serial/by-id/pad-if01", 1},
        {"/dev/ttyACM+5", 5},
        {"/dev/ttyACM-5", 5},
        {"/dev/", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(port_number(c.name), c.number) << c.name;
}

TEST(FindDevicePort, ChoosesTheHighestNumberedPadPort) {
    struct Case {
        const char* what;
        std::vector<platform::PortInfo> listing;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"no ports", {}, std::nullopt},
        {"a built-in port and another vendor's adapter",
         {other_port("COM1", PortKind::pci), usb_port("COM4", 0x0403, 0x6001)},
         std::nullopt},
        {"one pad", {usb_port("COM5")}, "COM5"},
        {"the other vendor, any product", {usb_port("COM6", 0x2E8A, 0x0001)}, "COM6"},
        {"numeric, not text order", {usb_port("COM3"), usb_port("COM12")}, "COM12"},
        {"COM9 then COM10", {usb_port("COM9"), usb_port("COM10")}, "COM10"},
        {"COM10 then COM9", {usb_port("COM10"), usb_port("COM9")}, "COM10"},
        {"a name without a number ranks lowest", {usb_port("COM5"), usb_port("PAD")}, "COM5"},
        {"equal numbers: the last listed", {usb_port("PAD-A"), usb_port("PAD-B")}, "PAD-B"},
        {"equal numbers after parsing", {usb_port("COM007"), usb_port("COM+7"), usb_port("COM3")}, "COM+7"},
        {"the highest possible number", {usb_port("COM4294967295"), usb_port("COM4294967296")}, "COM4294967295"},
        {"other ports dropped whatever their number",
         {usb_port("COM2"), other_port("COM90", PortKind::unknown), other_port("COM91", PortKind::bluetooth),
          other_port("COM92", PortKind::pci), usb_port("COM93", 0x1234)},
         "COM2"},
        {"device paths: the later interface of a two-port pad, listed first",
         {usb_port("/dev/ttyACM1"), usb_port("/dev/ttyACM0")},
         "/dev/ttyACM1"},
        {"device paths: numeric, not text order",
         {usb_port("/dev/ttyACM10"), usb_port("/dev/ttyACM9")},
         "/dev/ttyACM10"},
        {"device paths without digits: the last listed",
         {usb_port("/dev/ttyPadA"), usb_port("/dev/ttyPadB")},
         "/dev/ttyPadB"},
        {"a pad listed with kind unknown never qualifies",
         {platform::PortInfo{"COM8", PortKind::unknown, 0x239A, 0x8101}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        FakeSerialPorts ports;
        ports.listing = c.listing;
        EXPECT_EQ(find_device_port(ports), c.expected) << c.what;
        EXPECT_TRUE(ports.opened_names.empty()) << "discovery must not open ports";
    }
}

TEST(FindDevicePort, AFailedListingGivesNothing) {
    FakeSerialPorts ports;
    // An absent listing stands for a failed query, unlike the empty list in the "no ports" case;
    // both must end as no port.
    ports.listing = std::nullopt;
    EXPECT_EQ(find_device_port(ports), std::nullopt);
}

TEST(FindDevicePort, ListsAfreshOnEveryCall) {
    FakeSerialPorts ports;
    EXPECT_EQ(find_device_port(ports), std::nullopt);
    // A result kept from the first call would still give nothing here.
    ports.listing = {usb_port("COM5")};
    EXPECT_EQ(find_device_port(ports), "COM5");
    EXPECT_EQ(ports.list_calls, 2);
}

}  // namespace
}  // namespace zezo
