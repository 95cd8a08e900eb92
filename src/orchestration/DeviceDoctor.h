#pragma once

#include "core/Devices.h"
#include "platform/Devices.h"

#include <functional>
#include <optional>
#include <string>

namespace kestrix {

// Where devices are looked for, and how a device's access is found out (a test gives its own
// tree, and an access the system would refuse).
struct DeviceLookups {
    platform::DeviceRoots roots = platform::deviceRoots();
    std::function<DeviceAccess(const std::string& device)> access = platform::deviceAccessOf;
};

// Why the port a serial question answered cannot be opened, and the fix; nothing when it can
// or is not there.
std::optional<AccessHint> serialAccessHint(const DeviceLookups& lookups, const std::string& port);
// The same for a USB device's node.
std::optional<AccessHint> usbAccessHint(const DeviceLookups& lookups, const UsbDevice& device);

// What a tool's line that failed to open a device is told under it, one sentence with its fix
// ("" for nothing to tell): why the device cannot be opened, who holds it, or for libusb's
// refusal the USB devices this user cannot open (a few at most).
struct FailureHint {
    std::string text;
    std::string fix;
};
FailureHint failureHint(const DeviceLookups& lookups, const DeviceFailure& failure);

// Who else holds the serial port `port` (an answer's path) open: "ttyACM0 is in use by
// picocom (process 4312).", "" for nobody.
std::string portHeldText(const platform::DeviceRoots& roots, const std::string& port);

// A hint as one text: its sentence, the fix and what to do with it, `between` each.
std::string hintText(const AccessHint& hint, char between);

} // namespace kestrix
