/*
 * Turns what is known of serial ports and USB devices into the texts and choices a device question
 * shows, and explains why a device will not open. Everything here works on values handed in: no
 * function reads sysfs, opens a device or keeps state between calls. Captions share one helper
 * that joins maker and product, while the filter and the udev rule bring ids to lower case before
 * they are compared or written. A filter is parsed once into patterns and then tested per device.
 */
#include "core/Devices.h"

#include <algorithm>
#include <cctype>

namespace kestrix {

namespace {

// Each byte goes through unsigned char because std::tolower is undefined for negative values,
// which bytes of UTF-8 names can be where char is signed.
std::string lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// "Microchip PICkit Serial": the product alone when it already names its maker.
std::string described(const UsbIdentity& usb) {
    if (usb.manufacturer.empty())
        return usb.productName;
    if (usb.productName.empty())
        return usb.manufacturer;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. Maker "Microchip" with product "MICROCHIP PICkit" gives the product alone, in its own
    // spelling.
    if (lower(usb.productName).rfind(lower(usb.manufacturer), 0) == 0)
        return usb.productName;
    return usb.manufacturer + ' ' + usb.productName;
}

// One half of a vendor:product pair: "*" or one to four hex digits. An empty half is refused, so
// "04d8:" is not read as "any product"; that has to be written "04d8:*".
bool hexHalf(std::string_view half) {
    if (half == "*")
        return true;
    return !half.empty() && half.size() <= 4 && std::all_of(half.begin(), half.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
}

// The id as sysfs writes it, four digits, for a half typed shorter ("4d8").
std::string fourDigits(std::string_view half) {
    if (half == "*")
        return "*";
    // The std::min keeps the unsigned subtraction from wrapping round for a half of more than four
    // characters. "4d8" gets one zero and becomes "04d8", which usbFilterPasses can then compare
    // as plain text.
    return std::string(4 - std::min<std::size_t>(half.size(), 4), '0') + lower(half);
}

const char* const kDash = " \u2014 ";

} // namespace

std::string serialCaption(const SerialPort& port) {
    std::string caption = described(port.usb);
    if (!caption.empty() && !port.usb.serial.empty())
        caption += " (" + port.usb.serial + ")";
    // The by-id name stands in only when sysfs gave neither maker nor product; a serial number
    // alone does not make a caption.
    if (caption.empty())
        caption = port.byIdName;
    return caption.empty() ? port.kernelName : caption + kDash + port.kernelName;
}

std::string usbAnswer(const UsbDevice& device) {
    return device.usb.serial.empty() ? device.busPath : device.usb.serial;
}

std::string usbCaption(const UsbDevice& device) {
    std::string caption = described(device.usb);
    if (caption.empty())
        caption = "USB device " + device.busPath;
    caption += device.usb.serial.empty() ? " (no serial number)" : " (" + device.usb.serial + ")";
    return caption + kDash + device.usb.vendor + ':' + device.usb.product;
}

std::string usbShown(const UsbDevice& device) {
    std::string shown = described(device.usb);
    const std::string ids = device.usb.vendor + ':' + device.usb.product;
    return shown.empty() ? "USB device " + ids : shown + " (" + ids + ")";
}

UsbFilter usbFilterOf(std::string_view choices) {
    UsbFilter filter;
    std::size_t from = 0;
    // The loop also runs with `from` equal to the size, which reads an empty last item and skips
    // it. For "04d8:*|03eb:2141" (16 characters) the first bar is at 6, so `from` becomes 7; the
    // second search finds none, is clamped to 16, and `from` becomes 17, which ends the loop.
    while (from <= choices.size()) {
        const std::size_t bar = std::min(choices.find('|', from), choices.size());
        const std::string_view item = trimmed(choices.substr(from, bar - from));
        from = bar + 1;
        if (item.empty())
            continue;
        const std::size_t colon = item.find(':');
        const std::string_view vendor = item.substr(0, std::min(colon, item.size()));
        const std::string_view product =
            colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1);
        // Only the first colon splits the item, so in "04d8:90:12" the product half is "90:12" and
        // fails on its colon. Blanks are trimmed round the whole item but not round the colon, so
        // "04d8 : 9012" is refused as well.
        if (colon == std::string_view::npos || !hexHalf(vendor) || !hexHalf(product)) {
            filter.problem = "\u201c" + std::string(item) +
                             "\u201d is not vendor:product (hexadecimal, or * for any)";
            // One bad item drops the good ones before it too. A filter without patterns passes
            // every device in usbFilterPasses, so only `problem` tells a refused text from an
            // empty one.
            filter.patterns.clear();
            return filter;
        }
        filter.patterns.push_back({fourDigits(vendor), fourDigits(product)});
    }
    return filter;
}

bool usbFilterPasses(const UsbFilter& filter, const UsbIdentity& usb) {
    if (filter.patterns.empty())
        return true;
    const std::string vendor = lower(usb.vendor);
    const std::string product = lower(usb.product);
    // Tested before the patterns, since "*:*" would otherwise match a device without a vendor id.
    if (vendor.empty())
        return false;
    return std::any_of(filter.patterns.begin(), filter.patterns.end(),
                       [&](const UsbIdPattern& pattern) {
                           return (pattern.vendor == "*" || pattern.vendor == vendor) &&
                                  (pattern.product == "*" || pattern.product == product);
                       });
}

DeviceListing deviceListing(std::vector<DeviceItem> present, const std::string& prefilled) {
    DeviceListing listing;
    listing.items = std::move(present);
    // When several items have the same answer, the first one is chosen.
    for (std::size_t n = 0; n < listing.items.size(); ++n)
        if (listing.items[n].answer == prefilled) {
            listing.selected = static_cast<int>(n);
            return listing;
        }
    // This comes before the remembered answer is appended, so that a device that is not connected
    // is never the one chosen. With A and B present and C remembered, the list is A, B, C and
    // opens on A; with nothing present it holds C alone and `selected` stays -1.
    if (!listing.items.empty())
        listing.selected = 0;
    if (!prefilled.empty())
        listing.items.push_back({prefilled, prefilled + " (not connected)", false});
    return listing;
}

// Walks the nine permission bits from the owner's read bit down, and (8 - bit) % 3 picks r, w or
// x. Mode 0660 is 110 110 000 in binary and gives "rw-rw----". Bits above the ninth, such as
// setuid, are not shown.
std::string modeText(std::uint32_t mode, bool characterDevice) {
    std::string text(1, characterDevice ? 'c' : '-');
    const char* const letters = "rwx";
    for (int bit = 8; bit >= 0; --bit)
        text += (mode >> bit) & 1u ? letters[(8 - bit) % 3] : '-';
    return text;
}

std::optional<AccessHint> accessHint(const DeviceAccess& access) {
    if (access.readWrite || !access.exists)
        return std::nullopt;
    const std::string cannot = "You cannot open " + access.shown + " for reading and writing";
    const std::string mode = " (" + modeText(access.mode, access.characterDevice) + ")";
    // The group would let its members in: the user is not one, or not yet in this session.
    const bool groupWouldDo =
        (access.mode & 060u) == 060u && !access.ownerGroup.empty() && access.ownerGroup != "root";
    // The group counts only if it has both read and write (060) and is not root, so the command
    // below never proposes joining the root group. The database is asked first: someone missing
    // from it needs the command, while someone in it only needs a new session.
    if (groupWouldDo && !access.inGroupDatabase)
        return AccessHint{cannot + ": it belongs to the group " + access.ownerGroup + mode +
                              ", and " + access.user + " is not in that group.",
                          "sudo usermod -aG " + access.ownerGroup + ' ' + access.user,
                          "Run it in a terminal, then log out and in again."};
    if (groupWouldDo && !access.inGroupNow)
        return AccessHint{cannot + " yet: it belongs to the group " + access.ownerGroup + mode +
                              ", and " + access.user +
                              " was added to that group after this session began.",
                          {},
                          "Log out and in again for the group to count."};
    const std::string owned = cannot + ": it belongs to " + access.ownerUser + ':' +
                              access.ownerGroup + mode + ", which lets you neither as its " +
                              "owner nor through its group.";
    // The rule matches on both ids, so without either of them there is no rule to offer.
    if (access.usb.vendor.empty() || access.usb.product.empty())
        return AccessHint{owned, {}, "Ask whoever looks after this computer for access."};
    const std::string vendor = lower(access.usb.vendor);
    const std::string product = lower(access.usb.product);
    std::string rule = "SUBSYSTEM==\"";
    // ATTRS also looks at a device's parents, which a tty needs because the ids belong to the USB
    // device above it. The values are matched with regard to case, hence the lowered ids.
    rule.append(access.usbDevice ? "usb" : "tty").append("\", ATTRS{idVendor}==\"");
    rule.append(vendor).append("\", ATTRS{idProduct}==\"").append(product);
    rule.append("\", MODE=\"0660\", TAG+=\"uaccess\"");
    // The number in the file name matters: systemd's 73-seat-late.rules acts on the uaccess tag,
    // so the rule that sets the tag has to sort before it.
    std::string then = "Put the line in /etc/udev/rules.d/70-kestrix-";
    then.append(vendor).append(1, '-').append(product);
    then.append(".rules, then run: sudo udevadm control --reload-rules && sudo udevadm trigger, "
                "and plug the device in again.");
    return AccessHint{owned + " A udev rule gives whoever sits at the computer access to it.",
                      std::move(rule), std::move(then)};
}

std::optional<DeviceFailure> deviceFailureIn(std::string_view line) {
    const auto has = [line](std::string_view text) {
        return line.find(text) != std::string_view::npos;
    };
    // The device a line names: the path that holds "/dev/", from the blank, quote or
    // punctuation before it to the one after it.
    const auto deviceNamed = [line]() -> std::string {
        const std::size_t at = line.find("/dev/");
        if (at == std::string_view::npos)
            return {};
        const auto ends = [](char c) {
            return std::isspace(static_cast<unsigned char>(c)) ||
                   std::string_view("\"':,;()[]<>`").find(c) != std::string_view::npos;
        };
        std::size_t begin = at;
        while (begin > 0 && !ends(line[begin - 1]))
            --begin;
        std::size_t end = at;
        while (end < line.size() && !ends(line[end]))
            ++end;
        return std::string(line.substr(begin, end - begin));
    };
    // This is the one failure accepted without a /dev/ path in the line; the device is then "".
    if (has("LIBUSB_ERROR_ACCESS"))
        return DeviceFailure{DeviceFailure::Kind::UsbAccess, deviceNamed()};
    const bool named = has("/dev/");
    // Busy is tested before access because one line can hold both texts: "could not open port
    // /dev/ttyACM0: [Errno 16] Device or resource busy" is a held port, not a refused one.
    if (named && (has("Device or resource busy") || has("[Errno 16]")))
        return DeviceFailure{DeviceFailure::Kind::Busy, deviceNamed()};
    if (named && (has("Permission denied") || has("could not open port") ||
                  has("ser_open(): can't open device")))
        return DeviceFailure{DeviceFailure::Kind::Access, deviceNamed()};
    return std::nullopt;
}

std::string holdersText(const std::string& shown, const std::vector<DeviceHolder>& holders) {
    if (holders.empty())
        return {};
    std::string text = shown + " is in use by ";
    for (std::size_t n = 0; n < holders.size(); ++n) {
        // Three holders read "a, b and c": the comma goes before the second and the "and" before
        // the last.
        if (n > 0)
            text += n + 1 == holders.size() ? " and " : ", ";
        text += holders[n].name + " (process " + std::to_string(holders[n].pid) + ")";
    }
    return text + '.';
}

} // namespace kestrix
