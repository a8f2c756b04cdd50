#pragma once
// The export of the orientation result into one folder: camera tables and
// files, the calibrations as XML, OpenGL cameras, the sparse cloud, its
// visibility, a Bundler file and undistorted photographs, each when ticked.
// Export asks for the folder, runs the writers on a worker thread while the
// progress display shows, reports every failed file in one error box at
// the end and closes. Modal; GUI thread.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

class ExportSummary;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class WorkspaceDocument;

namespace VeskCore {
class Settings;
}

class ExportZuZDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportZuZDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    ~ExportZuZDialog() override;

    // What Export writes, read from the boxes on the GUI thread.
    struct Options {
        bool internalsAndExternals = true;
        unsigned axes[3] = {0, 1, 2};
        bool projectionMatrices = false;
        bool withImagePlanes = false; // the -vurode outputs
        bool openGL = false;
        bool sparseCloud = true;
        bool visibility = true;
        bool undistortedImages = false;
        bool bundler = false;
        bool internalsXml = false;
    };
    Options options() const;

    // The writers of the options into the folder, in the fixed order.
    static ExportSummary exportAll(const WorkspaceDocument& document, const QString& folder, const Options& options,
                                   const VeskCore::Settings* settings);

private slots:
    void onAcceptButton();
    void onExportAndInternalsCheckToggled();

private:
    InterfaceServices mServices;
    QCheckBox* mProjectionMatrices;
    QCheckBox* mInternalsAndExternals;
    QCheckBox* mInternalsXml;
    QCheckBox* mOpenGL;
    QCheckBox* mSparseCloud;
    QCheckBox* mVisibility;
    QCheckBox* mBundler;
    QCheckBox* mUndistortedImages;
    QComboBox* mAxes[3];
    QDialogButtonBox* mButtons;
};
