#pragma once
// The "Upload to Sketchfab" form of the model export dialogs: the upload
// settings dialog first, then the export job writing into the temporary
// folder (base name "sketchfabTemp"), then the written files packed and
// uploaded (SketchfabPackaging). The uploader lives on after the dialog
// while the service processes the model, and goes by itself. GUI thread.
#include <functional>

#include <QString>
#include <QStringList>

class ExportSummary;
class InterfaceServices;
class QWidget;

namespace VeskCore {
class ProgressBar;
}

class SketchfabUploadJob {
public:
    using Write = std::function<ExportSummary(VeskCore::ProgressBar* progress)>;

    // The temporary folder followed by "sketchfabTemp".
    static QString temporaryBase(const InterfaceServices& services);
    // False when the upload settings were cancelled (nothing ran). files:
    // what write leaves, removed in every ending.
    static bool run(const InterfaceServices& services, QWidget* dialog, const QString& title, const QStringList& files,
                    const Write& write);
};
