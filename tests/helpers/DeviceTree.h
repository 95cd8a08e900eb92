#pragma once

// A small sysfs, /dev and /proc of the test's own, laid out as Linux lays them out: a USB
// board's tty below its USB device, the class and bus links that point at them, by-id links in
// /dev, regular files standing in for the device files, and processes with their descriptors.
#include "platform/Devices.h"

#include <filesystem>
#include <fstream>
#include <string>

class DeviceTree {
public:
    explicit DeviceTree(std::filesystem::path root) : root_(std::move(root)) {
        for (const char* folder : {"sys/class/tty", "sys/bus/usb/devices", "dev/serial/by-id",
                                   "proc", "sys/devices/pci0000:00/usb1"})
            std::filesystem::create_directories(root_ / folder);
        // The root hub: a USB device of its own that no question lists.
        attributes(root_ / "sys/devices/pci0000:00/usb1", {"1d6b", "0002", "Linux", "xHCI", ""});
        link("../../../devices/pci0000:00/usb1", root_ / "sys/bus/usb/devices/usb1");
    }

    kestrix::platform::DeviceRoots roots() const {
        return {(root_ / "sys").string(), (root_ / "dev").string(), (root_ / "proc").string()};
    }
    std::filesystem::path dev(const std::string& name) const { return root_ / "dev" / name; }

    // A USB device plugged in at `busPath` ("1-2"), with its node in /dev/bus/usb.
    void addUsbDevice(const std::string& busPath, const kestrix::UsbIdentity& usb, int bus = 1,
                      int number = 4) {
        const auto folder = usbFolder(busPath);
        std::filesystem::create_directories(folder);
        attributes(folder, usb);
        std::ofstream(folder / "busnum") << bus << "\n";
        std::ofstream(folder / "devnum") << number << "\n";
        link("../../../devices/pci0000:00/usb1/" + busPath,
             root_ / "sys/bus/usb/devices" / busPath);
        // Its interface, which is no device of its own.
        std::filesystem::create_directories(folder / (busPath + ":1.0"));
        link("../../../devices/pci0000:00/usb1/" + busPath + "/" + busPath + ":1.0",
             root_ / "sys/bus/usb/devices" / (busPath + ":1.0"));
        char node[32];
        std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", bus, number);
        std::filesystem::create_directories(dev(node).parent_path());
        std::ofstream(dev(node)) << "";
    }

    // The tty `kernel` ("ttyACM0") of the USB device at `busPath` (added first), with a by-id
    // link named `byId` when given.
    void addUsbPort(const std::string& busPath, const std::string& kernel,
                    const std::string& byId = {}) {
        const std::string below = busPath + "/" + busPath + ":1.0/tty/" + kernel;
        std::filesystem::create_directories(usbFolder(busPath) / (busPath + ":1.0/tty") / kernel);
        link("../../devices/pci0000:00/usb1/" + below, root_ / "sys/class/tty" / kernel);
        std::ofstream(dev(kernel)) << "";
        if (!byId.empty())
            link("../../" + kernel, dev("serial/by-id/" + byId));
    }

    // A ttyS port; `type` 0 is a legacy port without a UART.
    void addUart(const std::string& kernel, int type) {
        const auto folder = root_ / "sys/devices/platform/serial8250/tty" / kernel;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "type") << type << "\n";
        link("../../devices/platform/serial8250/tty/" + kernel, root_ / "sys/class/tty" / kernel);
        std::ofstream(dev(kernel)) << "";
    }

    // The by-id link `name` pointing at `target` as given (a board replugged, a dangling link).
    void repoint(const std::string& name, const std::string& target) {
        const auto at = dev("serial/by-id/" + name);
        std::filesystem::remove(at);
        link(target, at);
    }

    // A process of this user named `comm` holding `target` open as descriptor 3.
    void addHolder(int pid, const std::string& comm, const std::filesystem::path& target) {
        const auto folder = root_ / "proc" / std::to_string(pid);
        std::filesystem::create_directories(folder / "fd");
        std::ofstream(folder / "comm") << comm << "\n";
        link(target.string(), folder / "fd/3");
    }

    static void link(const std::string& target, const std::filesystem::path& at) {
        std::filesystem::create_symlink(target, at);
    }

private:
    std::filesystem::path usbFolder(const std::string& busPath) const {
        return root_ / "sys/devices/pci0000:00/usb1" / busPath;
    }
    static void attributes(const std::filesystem::path& folder, const kestrix::UsbIdentity& usb) {
        const auto put = [&folder](const char* name, const std::string& value) {
            if (!value.empty())
                std::ofstream(folder / name) << value << "\n";
        };
        put("idVendor", usb.vendor);
        put("idProduct", usb.product);
        put("manufacturer", usb.manufacturer);
        put("product", usb.productName);
        put("serial", usb.serial);
    }

    std::filesystem::path root_;
};
