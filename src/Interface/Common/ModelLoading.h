#pragma once
// What the drops and the File menu ask of a model loader: open a model file
// as the new project (after the save question), add one to the open
// project, and fit the display to what was loaded.
#include <QString>

class ModelLoading {
public:
    virtual ~ModelLoading() = default;
    // Asks to save, empties the project and loads the file; false when the
    // user cancelled or the file could not be read.
    virtual bool openModel(const QString& path) = 0;
    // Adds the file's model to the open project; false when it failed.
    virtual bool loadFile(const QString& path) = 0;
    // The same inside the caller's progress: neither starts nor finishes it
    // and shows nothing, so that the caller reports once its progress is
    // over (failure() says what).
    virtual bool loadFileInProgress(const QString& path) { return loadFile(path); }
    // The file and the reason of the last failure, for a box; empty when
    // none is known.
    virtual QString failure() const { return {}; }
    // Grid size and view from what was loaded; nothing when nothing was.
    virtual void updateRenderOptions() = 0;
    // Whether a failure was already shown to the user, so that the caller
    // adds no second box about it.
    virtual bool failureReported() const { return false; }
    // The files loaded between these two join the project as one undo step
    // of that name (nothing is pushed when none was loaded).
    virtual void beginOneStep(const QString& text) { (void)text; }
    virtual void endOneStep() {}
};
