#pragma once
// The rows the model export dialogs' forms share: the frame and its grid in
// the dialog's fixed-size layout, the named lists beside their labels (the
// element to export, the format), the 3-D PDF's comment, and the Export and
// Cancel buttons.
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QString;

// The grid of a frame that fills the dialog, which keeps its size.
QGridLayout* exportForm(QDialog* dialog);
// A list named for the dialog's tests and state beside its label at the
// row, the list over the columns from the second.
QComboBox* exportList(QGridLayout* grid, int row, const QString& label, const char* name, int columns = 1);
// The comment field (50 characters, the program's line to start with)
// beside its label at the row, both disabled until asked for; the label
// into label.
QLineEdit* exportComment(QGridLayout* grid, int row, const QString& text, QLabel*& label, int columns);
// OK (shown as exportText) and Cancel across the columns at the row.
QDialogButtonBox* exportButtons(QGridLayout* grid, int row, int columns, const QString& exportText);
