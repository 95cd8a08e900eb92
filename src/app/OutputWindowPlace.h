#pragma once

#include <string>

class QWidget;

namespace kestrix {

// The place and size an output window was last left at, from the state file (none kept, or
// "": as designed), fitted to the screen it opens on; and stored back there ("": not kept).
void restoreOutputWindowPlace(QWidget& window, const std::string& stateFile);
void storeOutputWindowPlace(const QWidget& window, const std::string& stateFile);

} // namespace kestrix
