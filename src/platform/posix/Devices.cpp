// Serial ports, USB devices and who holds them, from sysfs, /dev and /proc.
#include "platform/Devices.h"

#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kestrix::platform {

namespace {

namespace fs = std::filesystem;

// Limits on how much is taken from folders and attributes that other programs fill. kMostEntries
// also ends the second pass of serialPorts once that many ports are found.
constexpr std::size_t kMostEntries = 512;
constexpr std::size_t kMostProcesses = 65536;
constexpr std::size_t kMostDescriptors = 4096;
constexpr std::size_t kMostAttributeBytes = 4096;
// How far up from a tty's sysfs folder its USB device may be.
constexpr int kMostLevels = 10;
// Spelled out rather than built from roots.dev: a pseudo-terminal is accepted at its real place
// even when the roots point at another tree.
const char* const kPseudoTerminals = "/dev/pts/";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Whether `path` (made absolute and without "..") lies in `root`.
bool within(const std::string& path, const std::string& root) {
    // The slash keeps "/devices/x" from counting as inside "/dev". It also means that a root isn't
    // inside itself, which ends the climb in ttyIdentity. `root` must not be empty.
    const std::string folder = root.back() == '/' ? root : root + '/';
    return startsWith(path, folder);
}

// Works on the text alone and touches no file: "/dev/serial/by-id/../../ttyACM0" becomes
// "/dev/ttyACM0".
std::string normal(const fs::path& path) {
    return path.lexically_normal().string();
}

// The file a path names with every link followed, only when it stays in `root` (or, with
// `ptys`, is a pseudo-terminal); nothing for a dangling link or a loop.
std::optional<std::string> followedWithin(const std::string& path, const std::string& root,
                                          bool ptys) {
    std::error_code error;
    // The check below runs on the resolved path, so a link inside the root that leads out of it is
    // refused. The root itself is compared as given, so it has to be written without links of its
    // own.
    const fs::path canonical = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    const std::string found = canonical.string();
    if (within(found, root) || (ptys && startsWith(found, kPseudoTerminals)))
        return found;
    return std::nullopt;
}

// A device, or a regular file standing in for one; never a folder, a FIFO or a socket.
bool deviceLike(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISREG(st.st_mode));
}

// A sysfs attribute, blanks and the line end trimmed; "" when there is none.
std::string attribute(const std::string& folder, const char* name) {
    try {
        // readWholeFile reads to the end and uses the reported size just to reserve memory, which
        // matters here because sysfs reports a size that need not match the text. An absent
        // attribute and one that fails with FileError both end as "".
        auto text = readWholeFile(folder + '/' + name, kMostAttributeBytes);
        if (!text)
            return {};
        std::string value = std::move(*text);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
            value.pop_back();
        const std::size_t first = value.find_first_not_of(" \t");
        return first == std::string::npos ? std::string() : value.substr(first);
    } catch (const FileError&) {
        return {};
    }
}

// The values are matched to the fields of UsbIdentity by position, so this order has to follow the
// order of its declaration.
UsbIdentity identityIn(const std::string& folder) {
    return {attribute(folder, "idVendor"), attribute(folder, "idProduct"),
            attribute(folder, "manufacturer"), attribute(folder, "product"),
            attribute(folder, "serial")};
}

// What sysfs says of the USB device a tty belongs to: up from its own folder.
UsbIdentity ttyIdentity(const DeviceRoots& roots, const std::string& kernelName) {
    // A name such as "pts/3" has no folder of its own in class/tty, so a pseudo-terminal gets an
    // empty identity.
    if (kernelName.empty() || kernelName.find('/') != std::string::npos)
        return {};
    // The class entry is a link into the device tree, and the climb has to start from where it
    // leads; the parents of the link itself are just class folders.
    const auto folder = followedWithin(roots.sys + "/class/tty/" + kernelName, roots.sys, false);
    if (!folder)
        return {};
    fs::path at(*folder);
    // For a folder ending in "1-2/1-2:1.0/tty/ttyACM0" the climb looks at ttyACM0, tty and
    // 1-2:1.0, then finds idVendor in 1-2. Stopping at the nearest match matters: a hub further up
    // has an idVendor too.
    for (int level = 0; level < kMostLevels && within(at.string(), roots.sys); ++level) {
        if (fileExists((at / "idVendor").string()))
            return identityIn(at.string());
        at = at.parent_path();
    }
    return {};
}

// The name of a device below /dev: "ttyACM0", "pts/3".
std::string kernelNameOf(const std::string& device, const DeviceRoots& roots) {
    const std::string dev = roots.dev.back() == '/' ? roots.dev : roots.dev + '/';
    if (startsWith(device, dev))
        return device.substr(dev.size());
    // Reached when roots.dev is elsewhere but the device is a real pseudo-terminal: "/dev/pts/3"
    // gives "pts/3".
    if (startsWith(device, "/dev/"))
        return device.substr(5);
    return fs::path(device).filename().string();
}

// "ttyACM10" after "ttyACM9": the prefix, then the number.
bool beforeInNameOrder(const std::string& a, const std::string& b) {
    // "ttyACM10" splits into ("ttyACM", 10) and "ttyACM9" into ("ttyACM", 9), so 9 comes first,
    // where plain text order would put 10 first. A name without a final number gets -1 and
    // precedes its numbered siblings; so does one with over nine digits, which keeps std::stoi
    // within int.
    const auto split = [](const std::string& name) {
        std::size_t digits = name.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
            --digits;
        const std::string number = name.substr(digits);
        return std::make_pair(name.substr(0, digits),
                              number.empty() || number.size() > 9 ? -1 : std::stoi(number));
    };
    return split(a) < split(b);
}

// Falls back to the number as text when the user is unknown or the entry doesn't fit the buffer.
// pw_name points into that buffer, so it is copied into the result before the function returns.
std::string userName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

} // namespace

DeviceRoots deviceRoots() {
    DeviceRoots roots;
    // A relative or empty value is ignored. With "/tmp/tree" the roots become "/tmp/tree/sys" and
    // "/tmp/tree/dev"; roots.proc is left as it was.
    if (const char* root = environmentVariable("KESTRIX_DEVICE_ROOT"); root && *root == '/') {
        roots.sys = normal(fs::path(root) / "sys");
        roots.dev = normal(fs::path(root) / "dev");
    }
    return roots;
}

// Works in two passes: first the by-id links, answered by the link's path, then the ttys sysfs
// lists whose device no link has named. Two links to one device give two ports, since `taken` is
// consulted in the second pass alone.
std::vector<SerialPort> serialPorts(const DeviceRoots& roots) {
    std::vector<SerialPort> ports;
    std::set<std::string> taken; // kernel paths a by-id link names
    const std::string byId = roots.dev + "/serial/by-id";
    std::vector<std::string> links = entryNames(byId, kMostEntries);
    std::sort(links.begin(), links.end());
    for (const std::string& name : links) {
        const std::string link = byId + '/' + name;
        std::error_code error;
        const fs::path target = fs::read_symlink(link, error);
        if (error)
            continue; // not a link: nothing says which device it is
        // Where it points, before anything there is looked at.
        const std::string pointed = normal(target.is_absolute() ? target : fs::path(byId) / target);
        if (!within(pointed, roots.dev) && !startsWith(pointed, kPseudoTerminals))
            continue;
        // `pointed` may itself be a link, so it is followed and checked again: the test above saw
        // just the text of the first step.
        const auto device = followedWithin(pointed, roots.dev, true);
        if (!device || !deviceLike(*device))
            continue;
        SerialPort port;
        port.answer = link;
        port.kernelPath = *device;
        port.kernelName = kernelNameOf(*device, roots);
        port.byIdName = name;
        port.usb = ttyIdentity(roots, port.kernelName);
        taken.insert(*device);
        ports.push_back(std::move(port));
    }
    std::vector<std::string> ttys;
    for (const std::string& name : entryNames(roots.sys + "/class/tty", 4 * kMostEntries))
        if (startsWith(name, "ttyACM") || startsWith(name, "ttyUSB") || startsWith(name, "ttyS"))
            ttys.push_back(name);
    std::sort(ttys.begin(), ttys.end(), [](const std::string& a, const std::string& b) {
        // The USB ports first: those are the boards; the UARTs after them.
        const bool uartA = startsWith(a, "ttyS"), uartB = startsWith(b, "ttyS");
        // When one of the two is a UART, `a` goes first exactly if `b` is that one: ttyUSB0
        // precedes ttyS0. Within a group the name order decides.
        return uartA != uartB ? uartB : beforeInNameOrder(a, b);
    });
    for (const std::string& name : ttys) {
        if (startsWith(name, "ttyS")) {
            // Every legacy port has a ttyS; only those whose UART answered have a type.
            const std::string type = attribute(roots.sys + "/class/tty/" + name, "type");
            if (type.empty() || type == "0")
                continue;
        }
        const auto device = followedWithin(roots.dev + '/' + name, roots.dev, false);
        if (!device || taken.count(*device) || !deviceLike(*device))
            continue;
        SerialPort port;
        port.answer = *device;
        port.kernelPath = *device;
        port.kernelName = name;
        port.usb = ttyIdentity(roots, name);
        ports.push_back(std::move(port));
        if (ports.size() >= kMostEntries)
            break;
    }
    return ports;
}

std::vector<UsbDevice> usbDevices(const DeviceRoots& roots) {
    std::vector<UsbDevice> devices;
    const std::string folder = roots.sys + "/bus/usb/devices";
    std::vector<std::string> names = entryNames(folder, kMostEntries);
    std::sort(names.begin(), names.end(), beforeInNameOrder);
    for (const std::string& name : names) {
        // "1-2:1.0" is an interface, "usb1" a root hub.
        if (name.find(':') != std::string::npos || startsWith(name, "usb"))
            continue;
        // The entries are links into the device tree; the attributes are then read from the
        // resolved folder.
        const auto at = followedWithin(folder + '/' + name, roots.sys, false);
        if (!at)
            continue;
        UsbDevice device;
        device.busPath = name;
        device.usb = identityIn(*at);
        if (device.usb.vendor.empty() || device.usb.product.empty())
            continue;
        const std::string bus = attribute(*at, "busnum");
        const std::string number = attribute(*at, "devnum");
        // Device nodes are named with three digits: busnum "1" and devnum "12" give "001/012". A
        // device whose numbers are absent or longer is still listed, with no node set.
        const auto threeDigits = [](const std::string& n) {
            return n.size() >= 3 ? n : std::string(3 - n.size(), '0') + n;
        };
        if (!bus.empty() && !number.empty() && bus.size() <= 3 && number.size() <= 3)
            device.node = roots.dev + "/bus/usb/" + threeDigits(bus) + '/' + threeDigits(number);
        devices.push_back(std::move(device));
    }
    return devices;
}

// Always gives a port. If the path can't be followed to a place in roots.dev or a pseudo-terminal,
// it stands as both answer and kernel path, and the name and USB identity stay unfilled.
SerialPort portOf(const DeviceRoots& roots, const std::string& path) {
    SerialPort port;
    port.answer = path;
    port.kernelPath = path;
    const auto device = followedWithin(path, roots.dev, true);
    if (!device)
        return port;
    port.kernelPath = *device;
    port.kernelName = kernelNameOf(*device, roots);
    if (startsWith(path, roots.dev + "/serial/by-id/"))
        port.byIdName = fs::path(path).filename().string();
    port.usb = ttyIdentity(roots, port.kernelName);
    return port;
}

// Finds holders by comparing the resolved device path with the link behind each open descriptor in
// /proc. This process and those of other users are skipped, so an empty result doesn't prove that
// the device is free.
std::vector<DeviceHolder> deviceHolders(const DeviceRoots& roots, const std::string& device) {
    std::vector<DeviceHolder> holders;
    std::error_code error;
    const fs::path canonical = fs::canonical(device, error);
    if (error)
        return holders;
    const std::string wanted = canonical.string();
    const uid_t me = ::getuid();
    const std::string self = std::to_string(::getpid());
    std::vector<std::string> processes = entryNames(roots.proc, kMostProcesses);
    std::sort(processes.begin(), processes.end(), beforeInNameOrder);
    for (const std::string& pid : processes) {
        // /proc also holds entries that are not processes, such as "meminfo". Nine digits at most
        // keeps the std::stoi below within int.
        if (pid.empty() || pid.size() > 9 || pid == self ||
            !std::all_of(pid.begin(), pid.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        const std::string folder = roots.proc + '/' + pid;
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || st.st_uid != me)
            continue;
        for (const std::string& fd : entryNames(folder + "/fd", kMostDescriptors)) {
            // A descriptor closed since the listing gives an error here and is passed over. The
            // call clears `error` when it succeeds, so an earlier failure doesn't carry over.
            const fs::path target = fs::read_symlink(folder + "/fd/" + fd, error);
            if (error || target.string() != wanted)
                continue;
            // One match is enough: the break lists a process once however many descriptors it has
            // on the device.
            holders.push_back({std::stoi(pid), attribute(folder, "comm")});
            break;
        }
    }
    return holders;
}

DeviceAccess deviceAccessOf(const std::string& device) {
    DeviceAccess access;
    access.device = device;
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) {
        access.exists = false;
        return access;
    }
    // access() judges by the real user and group, not the effective ones.
    access.readWrite = ::access(device.c_str(), R_OK | W_OK) == 0;
    access.mode = st.st_mode & 0777u;
    access.characterDevice = S_ISCHR(st.st_mode);
    access.ownerUser = userName(st.st_uid);
    const uid_t me = ::getuid();
    access.user = userName(me);
    // Stands for "unknown" and equals no real group, so a failed lookup can't pass as membership
    // below.
    gid_t primary = static_cast<gid_t>(-1);
    {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(me, &entry, buffer, sizeof buffer, &found) == 0 && found)
            primary = found->pw_gid;
    }
    access.ownerGroup = std::to_string(st.st_gid);
    // The whole member list has to fit in here along with the name. If the lookup fails,
    // ownerGroup stays the number set above.
    std::vector<char> buffer(1 << 16);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        access.ownerGroup = found->gr_name;
        // Membership by the databases, as primary group or listed member. It can differ from
        // inGroupNow, which asks what this process holds: a user added to the group after logging
        // in has the first but not the second until a new login.
        access.inGroupDatabase = primary == st.st_gid;
        for (char** member = found->gr_mem; member && *member; ++member)
            if (access.user == *member)
                access.inGroupDatabase = true;
    }
    // The first call asks just for the count, the second fills the list; a failure of either is
    // clamped to an empty list. The effective group is tested separately because getgroups() need
    // not include it.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    access.inGroupNow = ::getegid() == st.st_gid ||
                        std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
    return access;
}

} // namespace kestrix::platform
