#pragma once
// The export of one mesh of the project to a file: Ply, Stl, Obj/Mtl,
// Pdf 3D, Universal 3D or Collada, optionally remeshed to a vertex count
// and normalised into a local frame first (on a copy). Export asks for the
// target, runs the job while the progress display shows, reports every
// failure in one error box and closes. Modal; GUI thread.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

struct MeshExportRequest;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class ExportMVSMeshDialog : public QDialog {
    Q_OBJECT
public:
    // meshIndex selects a mesh of the list (the first when out of range).
    ExportMVSMeshDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);
    ~ExportMVSMeshDialog() override;

    // The request of the current options for the target (GUI thread).
    MeshExportRequest request(const QString& fileName) const;

private slots:
    void onAcceptButton();
    void onExportFormatChanged(int index);
    void onRemeshClicked();
    void onPdf3DCommentClicked();
    void onVertexChanged(int value);

private:
    int format() const;

    InterfaceServices mServices;
    QComboBox* mElements;
    QComboBox* mFormats;
    QCheckBox* mColors;
    QCheckBox* mNormals;
    QCheckBox* mBinary;
    QCheckBox* mLocal;
    QCheckBox* mRemesh;
    QLabel* mVerticesLabel;
    QSpinBox* mVertices;
    QCheckBox* mAddComment;
    QLabel* mCommentLabel;
    QLineEdit* mComment;
    QDialogButtonBox* mButtons;
};
