#pragma once

#include <QColor>

namespace kestrix {

// The background of a cell whose file or argument is missing.
inline const QColor kLightRed(255, 224, 224);

} // namespace kestrix
