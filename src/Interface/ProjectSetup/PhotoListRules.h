#pragma once
// The photo list pages' rules, without a window: which added files are
// photographs (their pixel size reads from the file), the one message that
// names the files refused, and why Next is disabled.
#include <QString>
#include <QStringList>

class PhotoListRules {
public:
    struct Sorted {
        QStringList photographs; // in the order given
        QStringList refused;     // the files that are not photographs
    };
    // A file is a photograph when an image decoder reads its width and
    // height, whatever its name ends with.
    static Sorted sortOut(const QStringList& paths);
    // The message naming the refused files by file name, one a line; empty
    // without any.
    static QString refusalText(const QStringList& refused);
    // The listed paths a run made no camera of, in list order, and the
    // message naming them (empty without any).
    static QStringList leftOut(const QStringList& listed, const QStringList& made);
    static QString leftOutText(const QStringList& leftOut);
    // Why Next is disabled with that many photos listed; empty when enough
    // are.
    static QString nextBlockedText(int listed, int minimum);
};
