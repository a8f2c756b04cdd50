#pragma once
// What the drops and the File menu ask of a model loader: open a model file
// as the new project (after the save question), add one to the open
// project, and fit the display to what was loaded.
class QString;

class ModelLoading {
public:
    virtual ~ModelLoading() = default;
    // Asks to save, empties the project and loads the file; false when the
    // user cancelled or the file could not be read.
    virtual bool openModel(const QString& path) = 0;
    // Adds the file's model to the open project; false when it failed.
    virtual bool loadFile(const QString& path) = 0;
    // Grid size and view from what was loaded; nothing when nothing was.
    virtual void updateRenderOptions() = 0;
    // Whether a failure was already shown to the user, so that the caller
    // adds no second box about it.
    virtual bool failureReported() const { return false; }
};
