#pragma once
// The export of one textured mesh of the project: Ply, Obj/Mtl or Collada
// with the texture image next to the model (JPG or PNG, optionally
// resampled to a square), FBX with the texture embedded and the oriented
// cameras, Pdf 3D or Universal 3D, or an upload to the model-sharing
// service (Obj/Mtl packed into one archive). Export asks for the target, runs the job
// while the progress display shows, reports every failure in one error box
// and closes. Modal; GUI thread.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

struct TexturedMeshExportRequest;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class ExportTexturedMeshDialog : public QDialog {
    Q_OBJECT
public:
    // meshName preselects the first mesh of that name (else the first).
    ExportTexturedMeshDialog(const InterfaceServices& services, const QString& meshName, QWidget* parent = nullptr);
    ~ExportTexturedMeshDialog() override;

    // The request of the current options for the target (GUI thread).
    TexturedMeshExportRequest request(const QString& fileName) const;

private slots:
    void onAcceptButton();
    void onExportFormatChanged(int index);
    void onRescaleTextureChanged(int index);
    void onPdf3DCommentClicked();

private:
    InterfaceServices mServices;
    QComboBox* mElements;
    QComboBox* mFormats;
    QComboBox* mTextureType;
    QComboBox* mRescale;
    int mRememberedRescale = 0;
    QCheckBox* mNormals;
    QCheckBox* mBinary;
    QCheckBox* mLocal;
    QCheckBox* mAddComment;
    QLabel* mCommentLabel;
    QLineEdit* mComment;
    QCheckBox* mCameras;
    QDialogButtonBox* mButtons;
};
