#pragma once
// The project's control distances and the measurement tools: the distance
// table (Remove in its menu), the import of distances from a text file,
// and the volume and area measurements. The entries whose dialogs live in
// other features (adding a distance, scaling with them, angles, the volume
// after projection, the last alignment's report, the view's distance
// display) run the target the shell plugs in under their key, and stay
// hidden without one. Redrawn from the document's signals.
#include <functional>

#include <QDockWidget>
#include <QHash>

#include "Interface/Common/InterfaceServices.h"

class DistancesTableWidget;
class QAbstractButton;
class QCheckBox;
class QPushButton;
class WorkspaceCamera;

class MeasurementsDock : public QDockWidget {
    Q_OBJECT
public:

    // Target keys.
    static const char* const kAddControlDistance;
    static const char* const kScaleWithDistances;
    static const char* const kMeasureAngles;
    static const char* const kVolumeAfterProjection;
    static const char* const kLastAlignmentInfo;
    static const char* const kShowControlDistances;
    static const char* const kShowDistancesText;
    // Ends the view's active tool before a measurement opens.
    static const char* const kEndActiveTool;

    using Target = std::function<void(bool)>;

    explicit MeasurementsDock(const InterfaceServices& services, QWidget* parent = nullptr);

    void setTarget(const QString& key, Target target);
    DistancesTableWidget* table() const { return mTable; }
    QAbstractButton* button(const QString& key) const { return mButtons.value(key); }

    // Keys of the dock's own buttons.
    static const char* const kImport;
    static const char* const kMeasureVolume;
    static const char* const kMeasureArea;

private slots:
    void removeControlDistance();
    void updateTable();
    void workspaceChanged(bool);
    void onImportControlDistancesFromTxt();
    void onMeshVolumeClicked();
    void onMeshAreaClicked();

private:
    QPushButton* addButton(const QString& key, const QString& text);
    void run(const QString& key, bool checked = false);
    void openMeasurements(int mode);

    InterfaceServices mServices;
    DistancesTableWidget* mTable;
    QHash<QString, QAbstractButton*> mButtons;
    QHash<QString, Target> mTargets;
};
