#include "platform/Devices.h"
#include "../helpers/DeviceTree.h"
#include "../helpers/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrix;

namespace {

const UsbIdentity kPickit{"04d8", "9012", "Microchip", "PICkit Serial", "A1B2C3"};
const UsbIdentity kFtdi{"0403", "6001", "FTDI", "FT232R USB UART", "FT5X"};

class DevicesTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        tree = std::make_unique<DeviceTree>(dir);
    }
    std::vector<std::string> answers() const {
        std::vector<std::string> listed;
        for (const SerialPort& port : platform::serialPorts(tree->roots()))
            listed.push_back(port.answer + " = " + serialCaption(port));
        return listed;
    }
    std::string byId(const std::string& name) const {
        return tree->dev("serial/by-id/" + name).string();
    }

    std::unique_ptr<DeviceTree> tree;
};

} // namespace

// By-id links first (a pseudo-terminal's too), then the USB ports without one, then the UARTs
// that answered; what is no port, or lies outside the tree, is never listed.
TEST_F(DevicesTest, SerialPortsAreListedByStableNameFromTheTree) {
    tree->addUsbDevice("1-2", kPickit);
    tree->addUsbPort("1-2", "ttyACM0", "usb-Microchip_PICkit_Serial_A1B2C3-if00");
    tree->addUsbDevice("1-3", kFtdi, 1, 5);
    tree->addUsbPort("1-3", "ttyUSB0"); // no by-id link
    tree->addUart("ttyS0", 4);
    tree->addUart("ttyS1", 0); // a legacy port without a UART
    // A board unplugged while its link stays, a loop, a FIFO, a folder and a way out.
    DeviceTree::link("../../ttyACM9", tree->dev("serial/by-id/usb-Gone-if00"));
    DeviceTree::link("usb-Loop-b", tree->dev("serial/by-id/usb-Loop-a"));
    DeviceTree::link("usb-Loop-a", tree->dev("serial/by-id/usb-Loop-b"));
    ASSERT_EQ(::mkfifo(tree->dev("ttyACM5").c_str(), 0600), 0);
    DeviceTree::link("../../ttyACM5", tree->dev("serial/by-id/usb-Fifo-if00"));
    fs::create_directories(tree->dev("ttyACM6"));
    DeviceTree::link("../../ttyACM6", tree->dev("serial/by-id/usb-Folder-if00"));
    std::ofstream(dir / "outside") << "";
    DeviceTree::link("../../../outside", tree->dev("serial/by-id/usb-Outside-if00"));
    DeviceTree::link((dir / "outside").string(), tree->dev("serial/by-id/usb-Absolute-if00"));
    // A test bench's virtual port: a by-id link at a pseudo-terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string pty = ::ptsname(master);
    DeviceTree::link(pty, tree->dev("serial/by-id/usb-Bench_Port-if00"));

    const std::string bench = "usb-Bench_Port-if00 \u2014 " + pty.substr(5);
    EXPECT_EQ(answers(),
              (std::vector<std::string>{byId("usb-Bench_Port-if00") + " = " + bench,
                                        byId("usb-Microchip_PICkit_Serial_A1B2C3-if00") +
                                            " = Microchip PICkit Serial (A1B2C3) \u2014 ttyACM0",
                                        tree->dev("ttyUSB0").string() +
                                            " = FTDI FT232R USB UART (FT5X) \u2014 ttyUSB0",
                                        tree->dev("ttyS0").string() + " = ttyS0"}));
    ::close(master);

    // USB devices: not the interface, nor the root hub; one without a serial number.
    tree->addUsbDevice("1-4", {"1366", "0105", "SEGGER", "J-Link", ""}, 1, 6);
    std::vector<std::string> usb;
    for (const UsbDevice& device : platform::usbDevices(tree->roots()))
        usb.push_back(device.busPath + " " + usbAnswer(device) + " " + device.node);
    const std::string nodes = tree->dev("bus/usb/001/").string();
    EXPECT_EQ(usb,
              (std::vector<std::string>{"1-2 A1B2C3 " + nodes + "004", "1-3 FT5X " + nodes + "005",
                                        "1-4 1-4 " + nodes + "006"}));
}

// The remembered answer is the stable name: after a replug gave the board another tty, the
// same answer names it again, with its identity.
TEST_F(DevicesTest, TheStableNameFindsTheBoardUnderItsNewTty) {
    tree->addUsbDevice("1-2", kPickit);
    tree->addUsbPort("1-2", "ttyACM0", "usb-PICkit-if00");
    const std::string answer = byId("usb-PICkit-if00");
    EXPECT_EQ(platform::portOf(tree->roots(), answer).kernelName, "ttyACM0");
    fs::remove(tree->dev("ttyACM0"));
    fs::remove(dir / "sys/class/tty/ttyACM0");
    tree->addUsbPort("1-2", "ttyACM1");
    tree->repoint("usb-PICkit-if00", "../../ttyACM1");
    const SerialPort port = platform::portOf(tree->roots(), answer);
    EXPECT_EQ(port.kernelName, "ttyACM1");
    EXPECT_EQ(port.kernelPath, tree->dev("ttyACM1").string());
    EXPECT_EQ(port.usb, kPickit);
    ASSERT_EQ(platform::serialPorts(tree->roots()).size(), 1u);
    EXPECT_EQ(platform::serialPorts(tree->roots())[0].answer, answer);
}

// Other processes of this user that hold the port, by its stable name or its tty; never this
// process itself.
TEST_F(DevicesTest, TheProgramsHoldingAPortAreFoundInProc) {
    tree->addUsbDevice("1-2", kPickit);
    tree->addUsbPort("1-2", "ttyACM0", "usb-PICkit-if00");
    tree->addUsbPort("1-2", "ttyACM1");
    tree->addHolder(4312, "picocom", tree->dev("ttyACM0"));
    tree->addHolder(4400, "minicom", tree->dev("ttyACM1"));
    tree->addHolder(::getpid(), "kestrix", tree->dev("ttyACM0"));
    fs::create_directories(dir / "proc/self/fd");
    std::ofstream(dir / "proc/uptime") << "1.0 1.0\n";
    EXPECT_EQ(platform::deviceHolders(tree->roots(), byId("usb-PICkit-if00")),
              (std::vector<DeviceHolder>{{4312, "picocom"}}));
    EXPECT_TRUE(platform::deviceHolders(tree->roots(), tree->dev("ttyACM7").string()).empty());
}

// What the system says of a device file: this user's name and the file's mode and groups.
TEST_F(DevicesTest, TheAccessOfADeviceFileIsReadFromTheSystem) {
    const fs::path file = dir / "ttyACM0";
    std::ofstream(file) << "";
    ::chmod(file.c_str(), 0660);
    const DeviceAccess access = platform::deviceAccessOf(file.string());
    EXPECT_TRUE(access.readWrite);
    EXPECT_EQ(access.mode, 0660u);
    EXPECT_FALSE(access.characterDevice);
    EXPECT_TRUE(access.inGroupNow) << "a file of one's own is of one's own group";
    EXPECT_FALSE(access.user.empty());
    EXPECT_FALSE(platform::deviceAccessOf((dir / "none").string()).exists);
}
