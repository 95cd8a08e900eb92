/*
 * Puts into words why a device cannot be opened. The two access functions gather facts through the
 * given lookups, add the name to show and leave the verdict to accessHint, while failureHint
 * chooses between them and the holders' text by the kind of failure. Nothing is kept here between
 * calls.
 */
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
    // Set after the lookup, whose result fills the whole struct and would overwrite a name set
    // earlier.
    access.shown = shownName(found);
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

std::string hintText(const AccessHint& hint, char between) {
    std::string text = hint.text;
    for (const std::string* part : {&hint.fix, &hint.then})
        if (!part->empty())
            text += between + *part;
    return text;
}

std::string portHeldText(const platform::DeviceRoots& roots, const std::string& port) {
    const SerialPort found = platform::portOf(roots, port);
    return holdersText(shownName(found), platform::deviceHolders(roots, found.kernelPath));
}

FailureHint failureHint(const DeviceLookups& lookups, const DeviceFailure& failure) {
    // Said on the failed line's own line, so in one.
    const auto told = [](const std::optional<AccessHint>& hint) {
        return hint ? FailureHint{hintText(*hint, ' '), hint->fix} : FailureHint{};
    };
    // A busy port gets a text but no fix; a USB refusal leaves the switch for the search below.
    switch (failure.kind) {
    case DeviceFailure::Kind::Busy:
        return {portHeldText(lookups.roots, failure.device), {}};
    case DeviceFailure::Kind::Access:
        return told(serialAccessHint(lookups, failure.device));
    case DeviceFailure::Kind::UsbAccess:
        break;
    }
    FailureHint named;
    std::size_t count = 0;
    for (const UsbDevice& device : platform::usbDevices(lookups.roots)) {
        // An empty failure.device lets every USB device through; otherwise only the one with that
        // node is examined.
        if (!failure.device.empty() && device.node != failure.device)
            continue;
        const FailureHint one = told(usbAccessHint(lookups, device));
        if (one.text.empty())
            continue;
        named.text += (named.text.empty() ? "" : " ") + one.text;
        // The sentences add up but the first fix stays: two refused devices give two sentences and
        // the first one's fix.
        if (named.fix.empty())
            named.fix = one.fix;
        // Counts only devices that gave a hint, so those that can be opened do not use up the
        // three places.
        if (++count == kMostNamedDevices)
            break;
    }
    return named;
}

} // namespace kestrix
