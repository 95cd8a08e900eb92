#pragma once

// The one crossing between core's 8-bit texts and Qt's strings.
#include <QString>
#include <string>
#include <string_view>

namespace kestrix {

inline QString fromLocal(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toLocal(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

} // namespace kestrix
