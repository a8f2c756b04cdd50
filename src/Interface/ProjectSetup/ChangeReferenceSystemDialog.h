#pragma once
// "Change Coordinate Reference System": the project's system (the input,
// taken from the project) and the system to convert it into, chosen from
// the list (with the import of the user's own system) or typed as an EPSG
// code or well-known text, and the unit. OK computes the change
// (ReferenceSystemChange) and pushes one WorldProjCSTransformationCommand in
// Compensate mode: from one projected system to another the project is
// converted; from or to local coordinates only the system is named, a
// system given to local coordinates once the user confirms that they are
// not converted into it nor in its unit. A code
// or text that does not name a supported system is refused with a warning
// that names it, and the dialog stays open.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class ReferenceSystemSelectionWidget;

class ChangeReferenceSystemDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangeReferenceSystemDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    // The menu's entry: the dialog run to its end as the window's child.
    static void open(const InterfaceServices& services);

    ReferenceSystemSelectionWidget* selection() const { return mSelection; }
    QLineEdit* systemText() const { return mSystemText; }
    QLabel* currentSystem() const { return mCurrent; }
    QDialogButtonBox* buttons() const { return mButtons; }

public slots:
    void accept() override;

private:
    // Whether the user gives the system to coordinates that are not
    // converted into it (a local project, or a local input).
    bool confirmNaming(const QString& target);

    InterfaceServices mServices;
    QLabel* mCurrent;
    ReferenceSystemSelectionWidget* mSelection;
    QLineEdit* mSystemText;
    QDialogButtonBox* mButtons;
};
