#pragma once
// The main window's menu bar and the named tool bars, disabled while a
// dialog takes over the 3-D view and enabled again when it hides.
#include <initializer_list>

class QWidget;

void setShellEnabled(QWidget* window, std::initializer_list<const char*> toolBars, bool enabled);
