#pragma once
// The workspace element of one photograph: the engine camera, a thumbnail
// (longest side at most 512, held in 32-bit ARGB and turned by the photo's
// display rotation) and the photograph itself, kept in the project file
// either as its path or as the image file's bytes.
#include <cstdint>
#include <string>

#include <QImage>
#include <QMetaType>

#include "DozuViD/Camera.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

class WorkspaceCamera;
using WorkspaceCameraPtr = VeskCore::Pointer0<WorkspaceCamera>;

class WorkspaceCamera : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(WorkspaceCamera)
public:
    WorkspaceCamera();
    // Takes the camera's name and makes the thumbnail, from the planar RGB
    // pixels when their width or height is 512, else from the photograph.
    // tempFolder (ending in "/") is the application's temporary folder
    // (ApplicationContext::tempPath); empty means the system's.
    WorkspaceCamera(const VeskCore::Pointer0<DozuViD::Camera>& camera, const unsigned char* pixels, int width,
                    int height, const std::string& tempFolder = std::string());
    ~WorkspaceCamera() override;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    VeskCore::Pointer0<DozuViD::Camera> getCamera() const { return mCamera; }
    // Exchanges the engine camera; the document's changeElement(Replaced)
    // tells the views.
    void setCamera(const VeskCore::Pointer0<DozuViD::Camera>& camera) { mCamera = camera; }
    QImage& thumbnail() { return mThumbnail; }
    const QImage& thumbnail() const { return mThumbnail; }
    bool getSaveImageAsPath() const { return mSaveImageAsPath; }
    bool isImageStoredAsPath() const { return mSaveImageAsPath; }
    bool keepsImageAsPath() const { return mSaveImageAsPath; }
    void setSaveImageAsPath(bool asPath) { mSaveImageAsPath = asPath; }
    std::int64_t getImageDataSize() const { return mImageDataSize; }
    void setImageDataSize(std::int64_t size) { mImageDataSize = size; }
    std::int32_t getThumbnailByteCount() const { return mThumbnailByteCount; }
    // The path text of a record that stored the photograph as a path.
    const std::string& storedImagePath() const { return mImagePath; }

    // False, with nothing changed, when no image could be had.
    bool updateThumbnail(bool smooth, const unsigned char* pixels, int width, int height);
    // The photograph at full size in RGB32, undistorted or as taken; null
    // when the camera cannot provide it.
    QImage createImage(bool undistorted) const;
    // Turns the thumbnail and the display rotation by the angle (radians).
    // The photograph's file is never rewritten: the turn is kept as the
    // camera's display rotation.
    void rotateImage(float angle);
    // Mean pixel distance between the observations and the projections of
    // their points, without distortion; 0 without observations.
    double meanReprojectionError() const;

    // The file an embedded photograph of this element is written to while
    // the project is open: the temporary folder and a safe form of the name.
    std::string embeddedImagePath() const;
    // The temporary folder given at construction, or by the context of the
    // stream the element was loaded from (the system's without either).
    const std::string& tempFolder() const { return mTempFolder; }
    // Makes the folder (ending in "/") the temporary folder, moving an
    // embedded photograph's file there; the camera's photo path follows.
    // False when the file could not be moved (nothing changes then).
    bool moveToTempFolder(const std::string& folder);

    // ---- Aliases: other names of operations above ----
    QImage createThumbnail(bool undistorted) const { return createImage(undistorted); }
    void rotate(float angle) { rotateImage(angle); }
    // ---- end of aliases ----

private:
    std::int64_t streamingSize(const std::string& version, std::int64_t pathBytes, std::int64_t thumbnailBytes) const;

    VeskCore::Pointer0<DozuViD::Camera> mCamera;
    QImage mThumbnail;
    std::int64_t mImageDataSize = 0;
    std::int32_t mThumbnailByteCount = 0;
    bool mSaveImageAsPath = false;
    std::string mImagePath;
    std::string mTempFolder;
};

Q_DECLARE_METATYPE(WorkspaceCameraPtr)

VESK_REGISTER_PERSISTENT(WorkspaceCamera, WorkspaceCamera)
