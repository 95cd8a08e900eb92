#pragma once

#include "core/OutputRun.h"

#include <optional>

class QWidget;

namespace kestrix {

// Asks for the two commands a tool's output uses: the one that opens a file at a line (a
// click on a compiler message) and the terminal a tool runs in. An empty field stands for the
// default, which the field shows greyed. The commands as typed (trimmed) when the user
// accepts; nothing when he cancels.
std::optional<OutputCommands> editOutputCommands(QWidget* owner, const OutputCommands& current);

} // namespace kestrix
