#pragma once

#include "core/WinePaths.h"

#include <QByteArray>
#include <QImage>
#include <string>

namespace kestrix::icons {

// The image of an .ico file that suits `size` best: the one of exactly that size, else the
// smallest larger one, else the largest (of the first 64), unscaled. Null when none decodes.
QImage bestIcoImage(const QByteArray& ico, int size);

// A file name's extension after its last dot, in lower case ("" when it has none).
std::string lowerExtension(const std::string& path);

// Whether a path names an icon file that is shown as its own picture (.ico, .png, .svg,
// .xpm, any letter case).
bool isIconPicture(const std::string& path);

// The size of a cached icon, and of every icon drawn unless a larger one is asked for (a
// screen with two device pixels to one).
inline constexpr int kIconSize = 32;

// An icon file's picture for `size`: an .ico's image for that size, an .svg drawn at
// size x size, a .png or .xpm as it is; not yet fitted. Null when the file is missing or
// cannot be decoded.
QImage iconPicture(const std::string& path, int size = kIconSize);

// The size x size icon that this system associates with the file a tool path names (under Wine
// a Windows path through the prefix, a bare name through PATH), from the first source that
// has one: a Windows program's own first icon; an icon file's picture (fitted); the icon of
// a desktop entry that starts the program; the icon of the file's MIME type, then of its
// generic type. A picture that shows next to nothing (all but a pixel in 64 white or
// transparent) counts as none. Null when none has one.
QImage associatedIcon(const std::string& path, const WineContext& wine, int size = kIconSize);

} // namespace kestrix::icons
