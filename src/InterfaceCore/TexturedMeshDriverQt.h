#pragma once
// Runs the texturing stage of the dense engine on one mesh of the project on
// a worker thread; the result becomes a "Textured Mesh n" element.
#include <string>
#include <vector>

#include "DozuViD/Camera.h"
#include "InterfaceCore/EngineDriverQt.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

class BramorEngine;

class TexturedMeshDriverQt : public EngineDriverQt {
    Q_OBJECT
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    TexturedMeshDriverQt(WorkspaceDocument* document, const CameraList& cameras,
                         const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh, SettingsQt* settings);
    ~TexturedMeshDriverQt() override;

    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> texturedMesh() const { return mTexturedMesh; }
    // The element's name, given when it is added to the document.
    std::string texturedMeshName() const { return mTexturedMeshName; }
    WorkspaceStereoTexturedMeshPtr texturedMeshElement() const { return mElement; }

protected:
    // Whether the project holds the mesh, and whether its cloud came from
    // silhouettes.
    void takeSnapshot() override;
    void run() override;
    std::string taskName() const override { return "Texture"; }
    UndoCommand* makeAddCommand() override;
    void controlEngine(Control control) override;
    bool hasEngine() const override { return mEngine != nullptr; }

private:
    bool hasInput() const;
    VeskCore::RunSummary runEngine();

    CameraList mCameras;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mMesh;
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mTexturedMesh;
    WorkspaceStereoTexturedMeshPtr mElement;
    std::string mTexturedMeshName;
    // The snapshot.
    bool mInProject = false;
    bool mFromSilhouette = false;
    BramorEngine* mEngine = nullptr;
};
