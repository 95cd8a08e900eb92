#pragma once

// The byte layout of the messages Kestrix's processes exchange: a magic text naming the
// message kind and version, then 32-bit little-endian numbers, and texts as a length and
// their bytes. A reader never trusts a length: anything short, long or lying fails it.
#include "core/LaunchChain.h"
#include "core/LittleEndian.h"
#include "core/OutputRun.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

class WireWriter {
public:
    explicit WireWriter(std::string_view magic) : out_(magic) {}
    void number(std::uint32_t value) { appendLE32(out_, value); }
    void text(std::string_view value) {
        number(static_cast<std::uint32_t>(value.size()));
        out_.append(value);
    }
    void texts(const std::vector<std::string>& values) {
        number(static_cast<std::uint32_t>(values.size()));
        for (const std::string& value : values)
            text(value);
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

class WireReader {
public:
    // More items than an argument string can hold are not a message of ours.
    static constexpr std::uint32_t kMaxItems = 1u << 16;

    // `bytes` must start with `magic` and be no longer than `maxBytes`.
    WireReader(std::string_view bytes, std::string_view magic, std::size_t maxBytes) : in_(bytes) {
        ok_ = bytes.size() <= maxBytes && in_.substr(0, magic.size()) == magic;
        if (ok_)
            in_.remove_prefix(magic.size());
    }
    std::uint32_t number() {
        if (!ok_ || in_.size() < 4) {
            ok_ = false;
            return 0;
        }
        const std::uint32_t value = readLE32(in_.data());
        in_.remove_prefix(4);
        return value;
    }
    std::string text() {
        const std::uint32_t size = number();
        if (!ok_ || size > in_.size()) {
            ok_ = false;
            return {};
        }
        std::string value(in_.substr(0, size));
        in_.remove_prefix(size);
        return value;
    }
    std::vector<std::string> texts() {
        const std::uint32_t count = number();
        std::vector<std::string> values;
        // Each item takes at least its 4-byte length: a count beyond that is a lie.
        if (count > kMaxItems || count > in_.size() / 4) {
            ok_ = false;
            return values;
        }
        values.reserve(count);
        for (std::uint32_t n = 0; ok_ && n < count; ++n)
            values.push_back(text());
        return values;
    }
    // Whether everything was read, and nothing failed.
    bool finished() const { return ok_ && in_.empty(); }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

private:
    std::string_view in_;
    bool ok_ = false;
};

// A resolved chain: its three steps, the tool's name, its folder and variables, whether it
// stops on a failure.
void writeChain(WireWriter& out, const ResolvedChain& chain);
ResolvedChain readChain(WireReader& in);
// What an output window reads problems with: the patterns, then the project and unit files.
void writeProblemSources(WireWriter& out, const ProblemSources& sources);
ProblemSources readProblemSources(WireReader& in);

} // namespace kestrix
