#pragma once
// Finds the photos of a loaded project that are no longer where it
// recorded them: next to the project file under the same name, then where
// and under the suffix (and renaming) of the last photo the user located
// (PhotoRelocation), else by asking. The folder the project recorded is
// never written: cameras that keep their photo as a path point at the
// found file; the others get a copy in a folder the user confirms (an
// existing file there is never replaced).
#include <QString>

class UserPrompts;
class WorkspaceSerializer;

class LoadedPhotosCheck {
public:
    struct Summary {
        bool found = true;       // every photo exists or was located
        bool copyFailed = false; // a located photo could not be copied
        int located = 0;         // cameras given a new path
        int asked = 0;           // "Locate file" questions
        int copied = 0;
    };

    static Summary run(WorkspaceSerializer& loaded, const QString& projectPath, UserPrompts& prompts);
};
