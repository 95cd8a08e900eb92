#pragma once

#include <QObject>
#include <QString>
#include <initializer_list>
#include <utility>

namespace kestrix {

// Gives each control the name it has on the designed form, by which tests and tools find it.
inline void nameControls(std::initializer_list<std::pair<QObject*, const char*>> controls) {
    for (const auto& [control, name] : controls)
        if (control)
            control->setObjectName(QLatin1String(name));
}

} // namespace kestrix
