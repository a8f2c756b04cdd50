#pragma once
// The export of one dense point cloud, or of a mesh's vertices as a cloud,
// to a file: Ply, Pts, Ptx, Xyz, Txt, Las or E57, optionally decimated to a
// point count and then normalised into a local frame (on a copy). Export
// asks for the target, runs the job while the progress display shows,
// reports every failure in one error box and closes. Modal; GUI thread.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/memory/Pointer0.h"

struct PointCloudExportRequest;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QSpinBox;

namespace VeskBramor {
class StereoPointCloud;
}

class ExportMVSPointDialog : public QDialog {
    Q_OBJECT
public:
    // index selects a dense cloud of the list (the first entry when out of
    // range); the project's meshes follow the clouds in the list.
    ExportMVSPointDialog(const InterfaceServices& services, int index, QWidget* parent = nullptr);
    ~ExportMVSPointDialog() override;

    // The cloud of the current entry: a dense cloud, or a new cloud of a
    // mesh's vertices; null without one.
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> selectedPointCloud() const;
    PointCloudExportRequest request(const QString& fileName) const;

private slots:
    void onAcceptButton();
    void onExportFormatChanged(int index);
    void onStereoPointCloudComboIndexChanged(int index);

private:
    void fillPointCloudList();

    InterfaceServices mServices;
    QComboBox* mElements;
    QComboBox* mFormats;
    QCheckBox* mColors;
    QCheckBox* mNormals;
    QCheckBox* mBinary;
    QCheckBox* mDecimate;
    QSpinBox* mMaxPoints;
    QCheckBox* mLocal;
    QDialogButtonBox* mButtons;
};
