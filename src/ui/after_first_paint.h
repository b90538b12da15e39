#pragma once

#include <QWidget>

#include <functional>

// Runs `action` once on the UI thread, right after `window` was painted for
// the first time (soon, when it has been painted already). Background work that competes for the processor (the walk
// over the steamcmd folder) starts there, so it never delays the window.
void after_first_paint(QWidget* window, std::function<void()> action);
