#pragma once
// The main window's menu bar and its files and project tool bars, disabled
// while a sections dialog places its planes.
class QWidget;

void setSectionsShellEnabled(QWidget* window, bool enabled);
