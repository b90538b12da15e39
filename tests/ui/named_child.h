#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

// The child of `parent` of type T with the object name `name`, found as
// scripts that drive the window find it. None is a fault of the widget under
// test: the exception fails the test that looked.
template <typename T>
T* named(const QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child) throw std::logic_error(std::string("no child named ") + name);
    return child;
}
