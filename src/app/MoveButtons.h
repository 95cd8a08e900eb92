#pragma once

#include <QFont>
#include <QPushButton>

namespace kestrix {

// The move buttons show their triangles about as tall as the designed symbol font drew
// them (27 px), so they read at a glance.
inline void showMoveArrow(QPushButton* button, bool up) {
    button->setText(up ? QStringLiteral("▲") : QStringLiteral("▼"));
    QFont font = button->font();
    font.setPixelSize(20);
    button->setFont(font);
}

} // namespace kestrix
