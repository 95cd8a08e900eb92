#include "app/FontsAhead.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace kestrix {

FontsAhead::FontsAhead(const QFont& font)
    : finder_([font] {
          QFontDatabase::families();
          // Loading the font for one text chooses its substitutes, which are kept for all.
          (void)QFontMetrics(font).height();
      }) {}

FontsAhead::~FontsAhead() {
    finder_.join();
}

} // namespace kestrix
