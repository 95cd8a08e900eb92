#include "app/FontsAhead.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>

namespace kestrix {

FontsAhead::FontsAhead(const QFont& font)
    : finder_([font] {
          QFontDatabase::families();
          // Loading the font for one text chooses its substitutes, which are kept for all. An
          // image's resolution, not a screen's, so that this thread never reads the screens the
          // main thread owns (the font's size is in pixels, the same on both).
          const QImage device(1, 1, QImage::Format_ARGB32);
          (void)QFontMetrics(font, &device).height();
      }) {}

FontsAhead::~FontsAhead() {
    finder_.join();
}

} // namespace kestrix
