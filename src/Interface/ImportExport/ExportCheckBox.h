#pragma once
// The check boxes of the export dialogs.
class QCheckBox;
class QString;
class QWidget;

// A check box named for the dialog's tests and state, checked or not.
QCheckBox* exportCheckBox(const QString& text, const char* name, bool checked, QWidget* parent);
