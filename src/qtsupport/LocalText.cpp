/*
 * Turns 8-bit text into QString and back. Decoding walks the bytes and takes a well-formed UTF-8
 * sequence where one starts, else a single Windows-1252 character, so mixed input decodes without
 * failing. Encoding gives UTF-8, and toLocalKeeping decodes the original again to tell whether a
 * shown text was edited.
 */
#include "qtsupport/LocalText.h"

#include <QStringDecoder>

namespace kestrix {

namespace {

// Windows-1252 at 0x80..0x9F; the five codes it leaves undefined keep their own value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Byte 0x80 takes entry 0, U+20AC; 0xE4 lies past the table and becomes U+00E4, its own value.
char16_t windows1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t(byte);
}

// Length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t utf8Sequence(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = at(i);
    std::size_t length = 0;
    unsigned min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end is refused here, before the loop reads its later bytes.
    if (i + length > s.size())
        return 0;
    // Keeps the lead byte's payload bits: for C3 BC the mask is 0x1F, leaving 3, and (3 << 6) |
    // 0x3C gives 0xFC.
    unsigned code = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (at(i + k) & 0x3F);
    }
    // Overlong forms end here: E0 80 80 decodes to 0, below 0x800. So do surrogates and codes past
    // U+10FFFF.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString fromLocal(std::string_view text) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += QChar(byte);
            ++i;
        } else if (const std::size_t length = utf8Sequence(text, i)) {
            out += QString::fromUtf8(text.data() + i, static_cast<qsizetype>(length));
            i += length;
        } else {
            // One byte is used up, so the next may still start a sequence.
            out += QChar(windows1252(byte));
            ++i;
        }
    }
    return out;
}

std::string toLocal(const QString& text) {
    return text.toUtf8().toStdString();
}

std::string toLocalKeeping(const QString& shown, const std::string& original) {
    return shown == fromLocal(original) ? original : toLocal(shown);
}

} // namespace kestrix
