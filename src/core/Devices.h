#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// What sysfs says of the USB device a port or a probe is (each "" when it says nothing).
struct UsbIdentity {
    std::string vendor;  // idVendor, four hex digits
    std::string product; // idProduct
    std::string manufacturer;
    std::string productName;
    std::string serial;
    bool operator==(const UsbIdentity&) const = default;
};

// A serial port there is now, as a serial question lists it.
struct SerialPort {
    // What the question answers: the stable /dev/serial/by-id path when there is one (it names
    // the same board whichever tty it got at its last plug-in), else the kernel path.
    std::string answer;
    // The device it is now: "/dev/ttyACM0", and its name below /dev, "ttyACM0" ("pts/3").
    std::string kernelPath;
    std::string kernelName;
    // The by-id link's own name, "" without one.
    std::string byIdName;
    UsbIdentity usb;
    bool operator==(const SerialPort&) const = default;
};

// A USB device there is now, as a usb question lists it.
struct UsbDevice {
    std::string busPath; // sysfs's name for where it is plugged in: "1-2.3"
    std::string node;    // its device file, "/dev/bus/usb/001/004" ("" unknown)
    UsbIdentity usb;
    bool operator==(const UsbDevice&) const = default;
};

// A port's name in a sentence: its kernel name ("ttyACM0"), or the path it was given as when
// it is not there.
inline const std::string& shownName(const SerialPort& port) {
    return port.kernelName.empty() ? port.answer : port.kernelName;
}
// How a port is shown: its manufacturer, product and serial number from sysfs, then its kernel
// name: "Microchip PICkit Serial (A1B2C3) — ttyACM0". A port sysfs says nothing of is shown by
// its by-id name, else by its kernel name alone.
std::string serialCaption(const SerialPort& port);
// What a usb question answers for a device: its serial number (what probes' --serial options
// take), else its bus path.
std::string usbAnswer(const UsbDevice& device);
// "Microchip PICkit 4 (BUR1234) — 04d8:9012"; "(no serial number)" for one without.
std::string usbCaption(const UsbDevice& device);
// A device's name in a sentence: "Microchip PICkit 4 (04d8:9012)".
std::string usbShown(const UsbDevice& device);

// A question's Choices as a filter of USB devices: vendor:product pairs in hex separated by
// '|', either half '*' for any ("04d8:*|03eb:2141"); empty lets every device through.
struct UsbIdPattern {
    std::string vendor; // lower case, "*" for any
    std::string product;
    bool operator==(const UsbIdPattern&) const = default;
};
struct UsbFilter {
    std::vector<UsbIdPattern> patterns;
    std::string problem; // why the text is not such a filter, "" when it is
};
UsbFilter usbFilterOf(std::string_view choices);
// Whether a device of this vendor and product passes (without regard to case). A filter with
// patterns lets nothing through that has no USB identity.
bool usbFilterPasses(const UsbFilter& filter, const UsbIdentity& usb);

// One line of a device question's list.
struct DeviceItem {
    std::string answer;
    std::string caption;
    bool connected = true;
    bool operator==(const DeviceItem&) const = default;
};
struct DeviceListing {
    std::vector<DeviceItem> items;
    int selected = -1; // the item the list opens on, -1 none
    bool operator==(const DeviceListing&) const = default;
};
// The devices there are, in their order, and the answer the question opens with (the last
// one, when remembered): found among them, it is chosen; else it is listed last as "<answer>
// (not connected)" and not chosen, the first device being chosen instead.
DeviceListing deviceListing(std::vector<DeviceItem> present, const std::string& prefilled);

// What is known of a device the user means to open, for saying why it cannot be opened.
struct DeviceAccess {
    std::string device;     // its path as the user chose it
    std::string shown;      // its name in the hint: "ttyACM0", "PICkit 4 (04d8:9012)"
    bool readWrite = false; // the user can open it for reading and writing
    bool exists = true;
    std::string ownerUser;  // "root"
    std::string ownerGroup; // "dialout"
    std::uint32_t mode = 0; // permission bits
    bool characterDevice = true;
    std::string user;             // who the user is
    bool inGroupNow = false;      // the group is among this process's groups
    bool inGroupDatabase = false; // the group database has the user in it
    bool usbDevice = false;       // a probe's USB node rather than a tty
    UsbIdentity usb;              // of the device, or of the USB device a port is
    bool operator==(const DeviceAccess&) const = default;
};

// Why the device cannot be opened, and what would fix it: the usermod line when its group
// would give access and the user is not in it, a word to log in again when they were added
// since this session began, else a udev rule for the device (when its USB identity is known)
// and the file to put it in.
struct AccessHint {
    std::string text;
    std::string fix;  // what "Copy" copies, "" none
    std::string then; // what to do with it
    bool operator==(const AccessHint&) const = default;
};
// Nothing when the user can open the device, or when there is no such device.
std::optional<AccessHint> accessHint(const DeviceAccess& access);
// "crw-rw----".
std::string modeText(std::uint32_t mode, bool characterDevice);

// A flasher's or debugger's line that says it could not open a device: permission refused, the
// device held by another program, or libusb refused (no device named).
struct DeviceFailure {
    enum class Kind : std::uint8_t { Access, Busy, UsbAccess };
    Kind kind = Kind::Access;
    std::string device; // the /dev/ path the line names, "" none
    bool operator==(const DeviceFailure&) const = default;
};
// The failure a line of a tool's output tells, if any: "Permission denied" on a /dev/ path,
// "LIBUSB_ERROR_ACCESS", "could not open port", "Device or resource busy", "ser_open(): can't
// open device".
std::optional<DeviceFailure> deviceFailureIn(std::string_view line);

// Another program that holds a device open.
struct DeviceHolder {
    int pid = 0;
    std::string name; // its command name
    bool operator==(const DeviceHolder&) const = default;
};
// "ttyACM0 is in use by picocom (process 4312)." (several: "by a (process 1) and b (process
// 2)."); "" for none.
std::string holdersText(const std::string& shown, const std::vector<DeviceHolder>& holders);

} // namespace kestrix
