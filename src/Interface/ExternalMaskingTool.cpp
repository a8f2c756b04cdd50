/*
 * Launches a program only if it is an existing executable file, by absolute path and with its own
 * folder as working directory.
 */
#include "Interface/ExternalMaskingTool.h"

#include <QFileInfo>
#include <QProcess>

ExternalMaskingTool::~ExternalMaskingTool() = default;

bool ExternalMaskingTool::start(const QString& program, const QStringList& arguments)
{
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable())
        return false;
    return QProcess::startDetached(info.absoluteFilePath(), arguments, info.absolutePath());
}
