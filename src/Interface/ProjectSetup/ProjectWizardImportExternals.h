#pragma once
// The new-project wizard's page that reads the known camera parameters from
// two text files: internals (one calibration per photograph: name fx fy cx
// cy skew k1 k2 k3 p1 p2) and externals (name x y z and three angles, or
// name x y z and a rotation matrix row by row, as the choice page says). Each
// file is read when chosen and written at once into the wizard's cameras;
// Next is enabled once both files covered every camera.
#include <QStringList>

#include "Interface/Common/StyledWizardPage.h"

class ProjectSetupState;
class QPushButton;

class ProjectWizardImportExternals : public StyledWizardPage {
    Q_OBJECT
public:
    // Built without a parent; the wizard owns it once added.
    explicit ProjectWizardImportExternals(QWidget* parent);

    void initializePage() override;
    bool isComplete() const override;

    // The fields of a line as VeskCore::splitQuotedTextFields gives them (a
    // name in double quotes is one field without its quotes); a quote never
    // closed is dropped, and so are empty fields at the end.
    static QStringList splitLine(const QString& line);

    bool internalsLoaded() const { return mInternalsLoaded; }
    bool externalsLoaded() const { return mExternalsLoaded; }
    QPushButton* internalsButton() const { return mInternalsButton; }
    QPushButton* externalsButton() const { return mExternalsButton; }

private slots:
    void onLoadInternals();
    void onLoadExternals();

private:
    enum class FileKind { Internals, Externals };
    void load(FileKind kind);

    bool mInternalsLoaded = false;
    bool mExternalsLoaded = false;
    QPushButton* mInternalsButton;
    QPushButton* mExternalsButton;
};
