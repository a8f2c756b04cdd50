#pragma once
// "Optimize Cameras Parameters": the constrained bundle adjustment of the
// open project, run from the dialog on a worker thread behind the progress
// display (BundleAdjustmentJob). The summary (termination, RMS before and
// after, iterations) is shown in the dialog; a successful run is pushed as
// one undoable command. The dense clouds and meshes do not move; the dialog
// says so when the project has any.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

class BAParametersWidget;
class QPlainTextEdit;
class QPushButton;

class BundleAdjustmentDialog : public QDialog {
    Q_OBJECT
public:
    explicit BundleAdjustmentDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    // The menu's entry: the dialog run to its end as the window's child.
    static void open(const InterfaceServices& services);
    ~BundleAdjustmentDialog() override;

    BAParametersWidget* parameters() const { return mParameters; }
    QPushButton* runButton() const { return mRun; }
    QPlainTextEdit* report() const { return mReport; }

    // Runs the adjustment with the panel's values; true when a command was
    // pushed.
    bool runAdjustment();

private:
    InterfaceServices mServices;
    BAParametersWidget* mParameters;
    QPlainTextEdit* mReport;
    QPushButton* mRun;
};
