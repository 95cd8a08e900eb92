/*
 * Feeds hand-written USB identities, ports, permissions and tool output lines to the device
 * helpers and compares the exact texts and choices that come back. The captions and answers decide
 * what a user sees and what is stored, the filter narrows the devices offered, and the listing
 * brings back a remembered answer. The later tests cover failure: why a device cannot be opened,
 * which device a flasher's message blames, and which processes hold it. Expected strings are
 * compared whole, so a change of wording in the helpers must be made here too.
 */
#include "core/Devices.h"

#include <gtest/gtest.h>

using namespace kestrix;

namespace {

// Shared by the caption, permission and udev rule cases: its ids 04d8 and 9012 reappear in the
// expected rule and in the rule's file name, so changing them here means changing those texts as
// well.
const UsbIdentity kPickit{"04d8", "9012", "Microchip", "PICkit Serial", "A1B2C3"};

} // namespace

TEST(Devices, PortsAndProbesAreShownByWhatTheySayOfThemselves) {
    struct Case {
        SerialPort port;
        const char* caption;
    };
    const Case ports[] = {
        {{"/dev/serial/by-id/x", "/dev/ttyACM0", "ttyACM0", "x", kPickit},
         "Microchip PICkit Serial (A1B2C3) \u2014 ttyACM0"},
        // The product already names its maker; no serial number.
        {{"", "", "ttyUSB0", "", {"0403", "6001", "FTDI", "FTDI FT232R", ""}},
         "FTDI FT232R \u2014 ttyUSB0"},
        {{"", "", "pts/3", "usb-Bench_Port-if00", {}}, "usb-Bench_Port-if00 \u2014 pts/3"},
        {{"/dev/ttyS0", "/dev/ttyS0", "ttyS0", "", {}}, "ttyS0"},
    };
    for (const Case& c : ports)
        EXPECT_EQ(serialCaption(c.port), c.caption);

    const UsbDevice probe{
        "1-2", "/dev/bus/usb/001/004", {"04d8", "9012", "Microchip", "PICkit 4", "BUR1234"}};
    EXPECT_EQ(usbCaption(probe), "Microchip PICkit 4 (BUR1234) \u2014 04d8:9012");
    // The answer is the serial number when the device reports one; the bare device below has none,
    // so its bus position 1-2.3 stands in.
    EXPECT_EQ(usbAnswer(probe), "BUR1234") << "what probes' --serial options take";
    EXPECT_EQ(usbShown(probe), "Microchip PICkit 4 (04d8:9012)");
    // With no maker, product or serial to show, the caption falls back to the bus position and
    // says outright that the serial number is missing.
    const UsbDevice bare{"1-2.3", "", {"1366", "0105", "", "", ""}};
    EXPECT_EQ(usbCaption(bare), "USB device 1-2.3 (no serial number) \u2014 1366:0105");
    EXPECT_EQ(usbAnswer(bare), "1-2.3");
}

TEST(Devices, ChoicesFilterTheDevicesByVendorAndProduct) {
    // Exercises the tolerant parts of the syntax: blanks around a pattern, upper-case digits, a
    // short id padded with zeros (3eb becomes 03eb) and an empty piece between two bars, which is
    // skipped.
    const UsbFilter filter = usbFilterOf(" 04D8:9012 | 3eb:* ||*:2141");
    ASSERT_EQ(filter.problem, "");
    EXPECT_EQ(filter.patterns,
              (std::vector<UsbIdPattern>{{"04d8", "9012"}, {"03eb", "*"}, {"*", "2141"}}));
    struct Case {
        const char* vendor;
        const char* product;
        bool passes;
    };
    // Ids match in either letter case, so 03EB passes through 3eb:*. 1366:2141 passes by its
    // product alone through *:2141, while 1366:0105 fits none of the three. A device without ids
    // fails too, since each pattern fixes at least one half.
    const Case cases[] = {{"04d8", "9012", true}, {"04d8", "9013", false}, {"03EB", "ffff", true},
                          {"1366", "2141", true}, {"1366", "0105", false}, {"", "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(usbFilterPasses(filter, {c.vendor, c.product, "", "", ""}), c.passes)
            << c.vendor << ":" << c.product;
    EXPECT_TRUE(usbFilterPasses(usbFilterOf(""), {})) << "no filter: every port, a UART too";
    // In turn: no colon, a product of five digits, a vendor that is not hexadecimal, and an empty
    // vendor where a star would be needed.
    for (const char* bad : {"04d8", "04d8:90125", "xyz:1", ":12"})
        EXPECT_NE(usbFilterOf(bad).problem, "") << bad;
}

// The remembered answer is chosen where it is; a board not connected is offered last, marked,
// and not chosen.
TEST(Devices, TheRememberedDeviceIsChosenOnlyWhenItIsThere) {
    const std::vector<DeviceItem> present = {{"/dev/serial/by-id/a", "A"},
                                             {"/dev/serial/by-id/b", "B"}};
    EXPECT_EQ(deviceListing(present, "/dev/serial/by-id/b").selected, 1);
    // The selection falls back to the first connected device, and the absent one is appended at
    // index 2, after both present ones.
    const DeviceListing away = deviceListing(present, "/dev/serial/by-id/gone");
    EXPECT_EQ(away.selected, 0);
    ASSERT_EQ(away.items.size(), 3u);
    EXPECT_EQ(away.items[2], (DeviceItem{"/dev/serial/by-id/gone",
                                         "/dev/serial/by-id/gone (not connected)", false}));
    // Nothing is connected, so there is no entry to fall back on and the selection is -1.
    EXPECT_EQ(deviceListing({}, "/dev/ttyACM0").selected, -1);
    EXPECT_EQ(deviceListing(present, "").items.size(), 2u);
}

TEST(Devices, TheDoctorSaysWhyAndTheFixForEachCase) {
    // The base that each case copies. It leaves exists and readWrite at their defaults, which must
    // describe a device that is there but refused, or no hint would come back.
    DeviceAccess denied;
    denied.device = "/dev/ttyACM0";
    denied.shown = "ttyACM0";
    denied.ownerUser = "root";
    denied.ownerGroup = "dialout";
    // Octal, shown to the user in ls form: 0660 reads crw-rw---- and 0600 reads crw-------.
    denied.mode = 0660;
    denied.user = "ada";
    struct Case {
        const char* what;
        // Membership as recorded for the account, and as held by the running session. They differ
        // after usermod until the next login, which is why the second case advises only logging in
        // again.
        bool inDatabase, inNow;
        const char* group;
        std::uint32_t mode;
        UsbIdentity usb;
        AccessHint hint;
    };
    const Case cases[] = {
        {"not in the group",
         false,
         false,
         "dialout",
         0660,
         kPickit,
         {"You cannot open ttyACM0 for reading and writing: it belongs to the group dialout "
          "(crw-rw----), and ada is not in that group.",
          "sudo usermod -aG dialout ada", "Run it in a terminal, then log out and in again."}},
        {"added, not logged in again",
         true,
         false,
         "dialout",
         0660,
         kPickit,
         {"You cannot open ttyACM0 for reading and writing yet: it belongs to the group dialout "
          "(crw-rw----), and ada was added to that group after this session began.",
          "", "Log out and in again for the group to count."}},
        {"in the group, yet the group gives nothing: a udev rule",
         true,
         true,
         "dialout",
         0600,
         kPickit,
         {"You cannot open ttyACM0 for reading and writing: it belongs to root:dialout "
          "(crw-------), which lets you neither as its owner nor through its group. A udev rule "
          "gives whoever sits at the computer access to it.",
          "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"9012\", "
          "MODE=\"0660\", TAG+=\"uaccess\"",
          "Put the line in /etc/udev/rules.d/70-kestrix-04d8-9012.rules, then run: sudo udevadm "
          "control --reload-rules && sudo udevadm trigger, and plug the device in again."}},
        {"root's group, nothing known of the device",
         false,
         false,
         "root",
         0660,
         {},
         {"You cannot open ttyACM0 for reading and writing: it belongs to root:root "
          "(crw-rw----), which lets you neither as its owner nor through its group.",
          "", "Ask whoever looks after this computer for access."}},
    };
    for (const Case& c : cases) {
        // A fresh copy each time, so no case inherits a value set by the one before.
        DeviceAccess access = denied;
        access.inGroupDatabase = c.inDatabase;
        access.inGroupNow = c.inNow;
        access.ownerGroup = c.group;
        access.mode = c.mode;
        access.usb = c.usb;
        EXPECT_EQ(accessHint(access), c.hint) << c.what;
    }
    // A probe's USB node gets the rule of its own subsystem.
    DeviceAccess probe = denied;
    probe.ownerGroup = "root";
    // Others may read under 0664 but not write, so access for both is still refused.
    probe.mode = 0664;
    probe.usbDevice = true;
    probe.usb = kPickit;
    // Stops the test here if there is no hint, because the next check dereferences it.
    ASSERT_TRUE(accessHint(probe));
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the rest of the rule open.
    EXPECT_EQ(accessHint(probe)->fix.rfind("SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"04d8\"", 0), 0u);
    DeviceAccess open = denied;
    // Actual access outweighs the owner, group and mode, which still look like a refusal.
    open.readWrite = true;
    EXPECT_FALSE(accessHint(open));
    DeviceAccess gone = denied;
    gone.exists = false;
    EXPECT_FALSE(accessHint(gone));
}

TEST(Devices, AFlashersFailureToOpenADeviceIsRecognised) {
    using Kind = DeviceFailure::Kind;
    struct Case {
        const char* line;
        std::optional<DeviceFailure> failure;
    };
    // The path is picked out whether it stands in quotes, in brackets or before a colon, and the
    // system's reason decides between Access and Busy. The libusb message names no path, so its
    // device stays empty. The last two lines each carry half of the evidence, a refusal without a
    // device and a device without a refusal, and neither counts.
    const Case cases[] = {
        {"avrdude: ser_open(): can't open device \"/dev/ttyUSB0\": Permission denied",
         DeviceFailure{Kind::Access, "/dev/ttyUSB0"}},
        {"avrdude: ser_open(): can't open device \"/dev/ttyACM0\": Device or resource busy",
         DeviceFailure{Kind::Busy, "/dev/ttyACM0"}},
        {"serial.serialutil.SerialException: [Errno 13] could not open port /dev/ttyUSB1: "
         "[Errno 13] Permission denied: '/dev/ttyUSB1'",
         DeviceFailure{Kind::Access, "/dev/ttyUSB1"}},
        {"could not open port /dev/serial/by-id/usb-FTDI-if00: [Errno 16] Device or resource busy",
         DeviceFailure{Kind::Busy, "/dev/serial/by-id/usb-FTDI-if00"}},
        {"Error: libusb_open() failed with LIBUSB_ERROR_ACCESS",
         DeviceFailure{Kind::UsbAccess, ""}},
        {"open(/dev/ttyACM0): Permission denied", DeviceFailure{Kind::Access, "/dev/ttyACM0"}},
        {"main.c:3: Permission denied", std::nullopt},
        {"Writing /dev/null done", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deviceFailureIn(c.line), c.failure) << c.line;
}

TEST(Devices, HoldersAreNamedWithTheirProcesses) {
    // One holder stands alone, the last of several is joined by "and" without a comma, and no
    // holders give an empty text rather than a sentence with a gap.
    EXPECT_EQ(holdersText("ttyACM0", {{4312, "picocom"}}),
              "ttyACM0 is in use by picocom (process 4312).");
    EXPECT_EQ(holdersText("ttyACM0", {{1, "a"}, {2, "b"}, {3, "c"}}),
              "ttyACM0 is in use by a (process 1), b (process 2) and c (process 3).");
    EXPECT_EQ(holdersText("ttyACM0", {}), "");
}
