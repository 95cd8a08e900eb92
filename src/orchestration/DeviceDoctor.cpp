#include "orchestration/DeviceDoctor.h"

namespace kestrix {

namespace {

// Only so many devices are named for libusb's refusal, which says not which one it was.
constexpr std::size_t kMostNamedDevices = 3;

} // namespace

std::optional<AccessHint> serialAccessHint(const DeviceLookups& lookups, const std::string& port) {
    if (!lookups.access || port.empty())
        return std::nullopt;
    const SerialPort found = platform::portOf(lookups.roots, port);
    DeviceAccess access = lookups.access(found.kernelPath);
    access.shown = found.kernelName.empty() ? port : found.kernelName;
    access.usb = found.usb;
    return accessHint(access);
}

std::optional<AccessHint> usbAccessHint(const DeviceLookups& lookups, const UsbDevice& device) {
    if (!lookups.access || device.node.empty())
        return std::nullopt;
    DeviceAccess access = lookups.access(device.node);
    access.shown = usbShown(device);
    access.usbDevice = true;
    access.usb = device.usb;
    return accessHint(access);
}

std::string hintLines(const AccessHint& hint) {
    std::string lines = hint.text;
    if (!hint.fix.empty())
        lines += '\n' + hint.fix;
    if (!hint.then.empty())
        lines += '\n' + hint.then;
    return lines;
}

FailureHint failureHint(const DeviceLookups& lookups, const DeviceFailure& failure) {
    const auto told = [](const std::optional<AccessHint>& hint) {
        if (!hint)
            return FailureHint{};
        std::string text = hint->text;
        if (!hint->fix.empty())
            text += ' ' + hint->fix;
        if (!hint->then.empty())
            text += ' ' + hint->then;
        return FailureHint{text, hint->fix};
    };
    switch (failure.kind) {
    case DeviceFailure::Kind::Busy: {
        const SerialPort port = platform::portOf(lookups.roots, failure.device);
        return {holdersText(port.kernelName.empty() ? failure.device : port.kernelName,
                            platform::deviceHolders(lookups.roots, port.kernelPath)),
                {}};
    }
    case DeviceFailure::Kind::Access:
        return told(serialAccessHint(lookups, failure.device));
    case DeviceFailure::Kind::UsbAccess:
        break;
    }
    FailureHint named;
    std::size_t count = 0;
    for (const UsbDevice& device : platform::usbDevices(lookups.roots)) {
        if (!failure.device.empty() && device.node != failure.device)
            continue;
        const FailureHint one = told(usbAccessHint(lookups, device));
        if (one.text.empty())
            continue;
        named.text += (named.text.empty() ? "" : " ") + one.text;
        if (named.fix.empty())
            named.fix = one.fix;
        if (++count == kMostNamedDevices)
            break;
    }
    return named;
}

} // namespace kestrix
