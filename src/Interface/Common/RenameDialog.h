#pragma once
// Asks for a new name: "New Name" and a line edit that starts with the
// given name, all of it selected, so that typing replaces it. Names are
// runs of letters, digits, "#", "_" (and "[", "\", "]", "^", "`", which the
// character range lets through), each run followed by at most one space.
// OK with an empty text keeps the dialog open; a trailing space is dropped
// on OK. The caller renames through its command when the dialog is
// accepted.
#include <QDialog>

class QDialogButtonBox;
class QLineEdit;
class QValidator;

class RenameDialog : public QDialog {
    Q_OBJECT
public:
    explicit RenameDialog(const QString& name, QWidget* parent = nullptr);

    QString name() const;
    QLineEdit* lineEdit() const { return mLineEdit; }
    // The validator of the line edit (parent: the given object).
    static QValidator* createNameValidator(QObject* parent);

public slots:
    void accept() override;

private:
    QLineEdit* mLineEdit;
    QDialogButtonBox* mButtons;
};
