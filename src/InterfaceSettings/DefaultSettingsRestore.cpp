/*
 * Loads the embedded defaults over the live store, puts chosen values back from a copy taken
 * beforehand, then stamps the version and project file fields last, in both modes.
 */
#include "InterfaceSettings/DefaultSettingsRestore.h"

#include <QCoreApplication>

#include "InterfaceSettings/SettingsQt.h"

void DefaultSettingsRestore::apply(SettingsQt& settings, bool resetAppearance, const QString& version,
                                   const QString& applicationName)
{
    // Taken before parseXml overwrites the values; afterwards the user's choices exist nowhere
    // else.
    const SettingsQt backup(settings);
    // With false, the values themselves are overwritten while registered defaults stay as they
    // are; keys the XML does not list keep their value.
    settings.parseXml(":/DefaultSettings.xml", false);
    if (resetAppearance) {
        settings.setQString("Application", "Stylesheet", ":/DarkGrey.css");
        settings.setValue("Application", "LastStylesheet", settings.getString("Application", "Stylesheet"));
        settings.setStringList("Application", "RecentlyOpenedProjects", {});
    } else {
        settings.restoreCategory(backup, "Directories");
        settings.restoreCategory(backup, "Sketchfab");
        settings.restoreCategory(backup, "Network");
        settings.setStringList("Application", "RecentlyOpenedProjects",
                               backup.getStringList("Application", "RecentlyOpenedProjects"));
        settings.setValue("Application", "Stylesheet", backup.getString("Application", "Stylesheet"));
        // Takes the backed-up Stylesheet, not the backed-up LastStylesheet, so both keys end up
        // equal, as in the full reset.
        settings.setValue("Application", "LastStylesheet", backup.getString("Application", "Stylesheet"));
        settings.setValue("Application", "ToolbarIconSize", backup.getString("Application", "ToolbarIconSize"));
        settings.setValue("Application", "FontSize", backup.getString("Application", "FontSize"));
    }
    settings.setQString("Application", "LastVersion", version);
    settings.setQString("Application", "WorkspaceFileFormatDescription",
                        QCoreApplication::translate("Application", "%1 Project File").arg(applicationName));
    settings.setQString("Application", "WorkspaceFileFormatExtension", ".cvn");
}
