#pragma once
// Imports a triangle mesh that carries one texture coordinate per vertex
// and lies in the project's frame, and paints its texture from the
// project's oriented photographs (all, or the ones chosen). The texture
// options are the Texture settings the generator reads. The result joins
// the project as one textured mesh, by an undoable command. Modal; GUI
// thread.
#include <memory>
#include <vector>

#include <QDialog>

#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/memory/Pointer0.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
namespace DozuViD {
class Camera;
}
namespace VeskIO {
class MeshReader;
}

class ImportAndTextureMeshDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportAndTextureMeshDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    ~ImportAndTextureMeshDialog() override;

    // Reads the file by its suffix (obj, ply, dae, any case); true when it
    // holds more than three vertices, more than one triangle's indices and
    // one texture coordinate per vertex. False drops the reader.
    bool importFile(const QString& path);
    const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& texturingCameras() const { return mCameras; }

private slots:
    void onAcceptButton();
    void onTextureSizeChanged(int value);
    void onTextureMaxCamerasPerTriangleChanged(int value);
    void onTextureGenerationMethodChanged(int index);
    void onTextureImageResolutionChanged(int value);
    void onColorBalanceChanged();
    void onTextureSelectCamerasPressed();
    void onImportFromFilePressed();

private:
    void setTextureSetting(const char* key, int value);

    InterfaceServices mServices;
    std::unique_ptr<VeskIO::MeshReader> mReader;
    QString mMeshName;
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> mCameras;
    QPushButton* mSelectFile;
    QGroupBox* mOptions;
    QSpinBox* mTextureSize;
    QSlider* mResolution;
    QLabel* mResolutionLabel;
    QSpinBox* mCamerasPerTriangle;
    QComboBox* mBlending;
    QCheckBox* mColorBalance;
    QLabel* mCamerasLabel;
    QDialogButtonBox* mButtons;
};
