/*
 * Specialises FileListUtilityDialog through two overrides, one that filters dropped paths and one
 * that runs the decomposition on the listed files.
 */
#pragma once
// Six 90-degree cube views of each listed equirectangular panorama, written
// into a chosen folder.
#include "Interface/ImportExport/FileListUtilityDialog.h"

class DecomposeEquirectangularPanoramasDialog : public FileListUtilityDialog {
    Q_OBJECT
public:
    explicit DecomposeEquirectangularPanoramasDialog(const InterfaceServices& services, QWidget* parent = nullptr,
                                                     Qt::WindowFlags flags = Qt::WindowFlags());

protected:
    bool acceptsDropped(const QString& path) const override;
    UtilityJobSummary runJob(const std::vector<std::string>& files, const std::string& folder,
                             VeskCore::ProgressBar* progress, const FileUtilityFlags& flags) override;

private:
    // In degrees. At 90, four views close the horizon (4 x 90 = 360) and two more cover up and
    // down.
    float mFieldOfView = 90.0f;
};
