#pragma once
// Splits the listed MPO files into their JPEG images in a chosen folder.
#include "Interface/ImportExport/FileListUtilityDialog.h"

class ExtractMPOFilesDialog : public FileListUtilityDialog {
    Q_OBJECT
public:
    explicit ExtractMPOFilesDialog(const InterfaceServices& services, QWidget* parent = nullptr,
                                   Qt::WindowFlags flags = Qt::WindowFlags());

protected:
    bool acceptsDropped(const QString& path) const override;
    UtilityJobSummary runJob(const std::vector<std::string>& files, const std::string& folder,
                             VeskCore::ProgressBar* progress, const FileUtilityFlags& flags) override;
};
