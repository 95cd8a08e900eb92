#pragma once

#include "core/Devices.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrix::platform {

// Where the system describes its devices. Tests and test benches give a tree of their own.
struct DeviceRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
    std::string proc = "/proc";
};
// The system's folders; KESTRIX_DEVICE_ROOT names a folder whose sys/ and dev/ stand in for
// them (a test bench's tree of ports), /proc staying the system's.
DeviceRoots deviceRoots();

// The serial ports there are now: each /dev/serial/by-id link (one that points at a
// pseudo-terminal too), then the ttyACM and ttyUSB ports without one, then the ttyS ports
// with a real UART (sysfs gives their type as other than 0), each with what sysfs says of
// the USB device it belongs to. A link is followed only where it stays in its tree (or points
// at a pseudo-terminal); a dangling link, a loop, a folder or a FIFO is no port. A regular file
// stands in for a device, as in a fixture tree. Bounded: a few hundred entries at most.
std::vector<SerialPort> serialPorts(const DeviceRoots& roots);

// The USB devices there are now (not their interfaces, nor the root hubs), ordered by where
// they are plugged in.
std::vector<UsbDevice> usbDevices(const DeviceRoots& roots);

// A serial question's answer as the port it is now: its kernel path, name and USB identity
// (the path as given when it is no port of the tree; an empty kernelName when it is not there).
SerialPort portOf(const DeviceRoots& roots, const std::string& path);

// The other processes of this user that hold `device` (the file it names, links followed)
// open, read from /proc without waiting on anything; bounded, so a machine of many processes
// costs a few milliseconds.
std::vector<DeviceHolder> deviceHolders(const DeviceRoots& roots, const std::string& device);

// What the system says of opening `device` for reading and writing: whether this user can,
// its owner, group and mode, and whether the user is in that group now and in the group
// database. `shown`, `usbDevice` and `usb` are left for the caller.
DeviceAccess deviceAccessOf(const std::string& device);

} // namespace kestrix::platform
