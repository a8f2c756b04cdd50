#pragma once
// The separate masking program: started detached, with an argument list and
// never through a shell.
#include <QString>
#include <QStringList>

class ExternalMaskingTool {
public:
    virtual ~ExternalMaskingTool();
    // False when the program could not be started.
    virtual bool start(const QString& program, const QStringList& arguments);
};
