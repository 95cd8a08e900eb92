#pragma once

#include <QObject>
#include <QString>

// A window's control by its object name, as the user knows it from the designed form; null
// when there is none (yet).
template <class T> T* child(const QObject* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}
