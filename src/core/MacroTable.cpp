#include "MacroTable.h"

namespace kestrix {

MacroTable::MacroTable() : builtin_(kBuiltinMacros.begin(), kBuiltinMacros.end()) {
    rebuildAllMacros();
}

void MacroTable::rebuildAllMacros() {
    all_ = builtin_;
    all_.insert(all_.end(), user_.begin(), user_.end());
}

} // namespace kestrix
