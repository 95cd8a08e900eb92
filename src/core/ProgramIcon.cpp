#include "core/ProgramIcon.h"

#include "core/LittleEndian.h"

#include <array>
#include <vector>

namespace kestrix {

namespace {

constexpr std::uint32_t kIconType = 3;
constexpr std::uint32_t kIconGroupType = 14;
constexpr std::uint32_t kHighBit = 0x80000000u;
// A resource directory with more entries than this is not searched further.
constexpr std::size_t kMaxDirectoryEntries = 4096;
// PE files have at most 96 sections; the optional header is a few hundred bytes.
constexpr std::size_t kMaxSections = 96;
constexpr std::size_t kMaxOptionalHeader = 4096;

struct Section {
    std::uint32_t address = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

struct DirectoryEntry {
    std::uint32_t name = 0; // an id, or with the high bit set the offset of a name
    std::uint32_t target = 0;
};

class PeFile {
public:
    explicit PeFile(const ByteReader& file) : file_(file) {}

    bool readBytes(std::uint64_t offset, std::size_t length, std::string& out) const {
        if (offset > file_.size || length > file_.size - offset)
            return false;
        out.resize(length);
        return length == 0 || file_.read(offset, length, out.data());
    }

    // Finds the resource section through the headers.
    bool open() {
        std::string dos;
        if (!readBytes(0, 64, dos) || dos[0] != 'M' || dos[1] != 'Z')
            return false;
        const std::uint32_t peOffset = readLE32(&dos[0x3c]);
        std::string pe;
        if (!readBytes(peOffset, 24, pe) || pe.compare(0, 4, std::string("PE\0\0", 4)) != 0)
            return false;
        const std::size_t sectionCount = readLE16(&pe[6]);
        const std::size_t optionalSize = readLE16(&pe[20]);
        if (sectionCount == 0 || sectionCount > kMaxSections || optionalSize > kMaxOptionalHeader)
            return false;
        std::string optional;
        if (!readBytes(std::uint64_t{peOffset} + 24, optionalSize, optional) || optionalSize < 2)
            return false;
        std::size_t countAt = 0;
        switch (readLE16(&optional[0])) {
        case 0x10b:
            countAt = 92;
            break; // PE32
        case 0x20b:
            countAt = 108;
            break; // PE32+
        default:
            return false;
        }
        // The resource table is data directory 2 (8 bytes each), after the count.
        const std::size_t resourceAt = countAt + 4 + 2 * 8;
        if (optionalSize < resourceAt + 8 || readLE32(&optional[countAt]) < 3)
            return false;
        resourceBase_ = readLE32(&optional[resourceAt]);
        if (resourceBase_ == 0 || readLE32(&optional[resourceAt + 4]) == 0)
            return false;
        std::string table;
        if (!readBytes(std::uint64_t{peOffset} + 24 + optionalSize, sectionCount * 40, table))
            return false;
        for (std::size_t n = 0; n < sectionCount; ++n) {
            const char* s = &table[n * 40];
            sections_.push_back({readLE32(s + 12), readLE32(s + 16), readLE32(s + 20)});
        }
        return true;
    }

    // Bytes at an address of the loaded image, from the section whose file data holds them.
    bool readAddress(std::uint64_t address, std::size_t length, std::string& out) const {
        for (const Section& s : sections_) {
            if (address < s.address || address - s.address >= s.rawSize ||
                length > s.rawSize - (address - s.address))
                continue;
            return readBytes(std::uint64_t{s.rawOffset} + (address - s.address), length, out);
        }
        return false;
    }

    // The entries of the resource directory at `offset` in the resource section.
    std::optional<std::vector<DirectoryEntry>> directory(std::uint32_t offset) const {
        std::string head;
        if (!readAddress(std::uint64_t{resourceBase_} + offset, 16, head))
            return std::nullopt;
        const std::size_t count = std::min<std::size_t>(
            std::size_t{readLE16(&head[12])} + readLE16(&head[14]), kMaxDirectoryEntries);
        std::string raw;
        if (!readAddress(std::uint64_t{resourceBase_} + offset + 16, count * 8, raw))
            return std::nullopt;
        std::vector<DirectoryEntry> entries(count);
        for (std::size_t n = 0; n < count; ++n)
            entries[n] = {readLE32(&raw[n * 8]), readLE32(&raw[n * 8 + 4])};
        return entries;
    }

    // The subdirectory of the entry with id `id`, or of the first entry when `id` is empty.
    std::optional<std::uint32_t> subdirectory(std::uint32_t offset,
                                              std::optional<std::uint32_t> id) const {
        const auto entries = directory(offset);
        if (!entries)
            return std::nullopt;
        for (const DirectoryEntry& e : *entries) {
            if (!(e.target & kHighBit))
                continue;
            if (!id || e.name == *id)
                return e.target & ~kHighBit;
        }
        return std::nullopt;
    }

    // The data of a resource: the first language of the name `id` (or of the first name)
    // under `type`, at most `maxBytes`.
    std::optional<std::string> resource(std::uint32_t type, std::optional<std::uint32_t> id,
                                        std::size_t maxBytes) const {
        const auto names = subdirectory(0, type);
        if (!names)
            return std::nullopt;
        const auto languages = subdirectory(*names, id);
        if (!languages)
            return std::nullopt;
        const auto entries = directory(*languages);
        if (!entries)
            return std::nullopt;
        for (const DirectoryEntry& e : *entries) {
            if (e.target & kHighBit)
                continue;
            std::string data;
            if (!readAddress(std::uint64_t{resourceBase_} + e.target, 16, data))
                return std::nullopt;
            const std::uint32_t size = readLE32(&data[4]);
            if (size > maxBytes || !readAddress(readLE32(&data[0]), size, data))
                return std::nullopt;
            return data;
        }
        return std::nullopt;
    }

private:
    const ByteReader& file_;
    std::uint32_t resourceBase_ = 0;
    std::vector<Section> sections_;
};

} // namespace

std::optional<std::string> firstIconGroupOf(const ByteReader& file) {
    if (!file.read)
        return std::nullopt;
    PeFile pe(file);
    if (!pe.open())
        return std::nullopt;
    // A group: a 6-byte header (reserved, type 1, count) and 14-byte entries whose last field
    // names the icon image instead of the .ico file's 4-byte offset.
    const auto group = pe.resource(kIconGroupType, std::nullopt, 6 + 14 * kMaxIconGroupImages);
    if (!group || group->size() < 6 || readLE16(&(*group)[2]) != 1)
        return std::nullopt;
    const std::size_t count = std::min<std::size_t>(
        {readLE16(&(*group)[4]), kMaxIconGroupImages, (group->size() - 6) / 14});
    std::vector<std::pair<const char*, std::string>> images;
    std::size_t total = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const char* entry = group->data() + 6 + n * 14;
        auto image = pe.resource(kIconType, readLE16(entry + 12), kMaxIconImageBytes);
        if (!image || image->empty())
            continue; // a missing image leaves the others usable
        total += image->size();
        if (total > kMaxIconGroupBytes)
            return std::nullopt;
        images.emplace_back(entry, std::move(*image));
    }
    if (images.empty())
        return std::nullopt;
    std::string ico;
    ico.reserve(6 + 16 * images.size() + total);
    appendLE16(ico, 0);
    appendLE16(ico, 1);
    appendLE16(ico, static_cast<std::uint16_t>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const auto& [entry, data] : images) {
        ico.append(entry, 8); // width, height, colours, reserved, planes, bits per pixel
        appendLE32(ico, static_cast<std::uint32_t>(data.size()));
        appendLE32(ico, offset);
        offset += static_cast<std::uint32_t>(data.size());
    }
    for (const auto& image : images)
        ico += image.second;
    return ico;
}

} // namespace kestrix
