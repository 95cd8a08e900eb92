#pragma once

#include <string>

class QWidget;

namespace kestrix {

// The place and size an output window was last left at, from the state file (none kept, or
// "": as designed), fitted to the screen it opens on; and stored back there ("": not kept).
// For an output window, whether its lines wrap goes with them.
void restoreOutputWindowPlace(QWidget& window, const std::string& stateFile);
void storeOutputWindowPlace(const QWidget& window, const std::string& stateFile);

// The first line of a tool's last output, kept in the state file for the editor of the
// tool's own patterns to try them on ("" for none, or nothing kept).
void storeOutputSample(const std::string& stateFile, const std::string& tool,
                       const std::string& line);
std::string outputSample(const std::string& stateFile, const std::string& tool);

} // namespace kestrix
