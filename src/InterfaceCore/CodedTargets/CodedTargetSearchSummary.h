#pragma once
// What one search for coded targets over a set of cameras did.
#include <QString>
#include <QStringList>

struct CodedTargetSearchSummary {
    enum class Termination {
        Completed,    // every camera was searched or skipped
        Aborted,      // stopped between cameras; the cameras searched keep their finds
        InvalidInput, // no dictionary; nothing was searched
    };
    Termination termination = Termination::InvalidInput;
    QString message;

    int cameras = 0;          // cameras searched
    int skipped = 0;          // cameras whose photo could not be read
    QStringList skippedNames; // with the reason: "view_03.jpg: no such file"
    int finds = 0;            // markers found, over all cameras
    int markers = 0;          // distinct markers among them
    double seconds = 0.0;

    bool completed() const { return termination == Termination::Completed; }
};
