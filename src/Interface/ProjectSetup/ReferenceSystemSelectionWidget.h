#pragma once
// Choice of a source and a target coordinate reference system with a unit
// of measurement, and conversion of points from the one to the other. The
// source is a local system (no conversion), geographic coordinates
// (latitude, longitude in degrees) or a projected system from the list;
// the target, needed unless the source is local, is a projected system.
// Projected systems are picked in ProjCSSelectionDialog, run through the
// context's prompts. With takeFromProject the source and unit are the open
// project's whenever the widget is shown.
#include <QWidget>

#include "Output/WktParser.h"

class ApplicationContext;
class ProjCSSelectionDialog;
class QComboBox;
class QLineEdit;
class WorkspaceDocumentInterface;

class ReferenceSystemSelectionWidget : public QWidget {
    Q_OBJECT
public:
    // The combo boxes' entries (their user data).
    enum Entry { LocalEntry = 0, GeographicEntry = 1, SeparatorEntry = 2, ListedEntry = 3, SelectEntry = 4 };

    ReferenceSystemSelectionWidget(const ApplicationContext& context, QWidget* parent = nullptr,
                                   bool takeFromProject = false, const WorkspaceDocumentInterface* project = nullptr);
    ~ReferenceSystemSelectionWidget() override;

    // The choice names every system it needs (the target unless the source
    // is local).
    bool isComplete() const;
    // Complete, and the systems can convert: a local source, or a
    // geographic or supported projected source with a supported target.
    bool isValid() const;
    // Converts the point in place: (latitude, longitude) or (easting,
    // northing) of the source to (easting, northing) of the target; nothing
    // for a local source. False, with the point unchanged, when the choice
    // is not valid.
    bool convertPoint(double& x, double& y) const;

    const WktParser& source() const { return mSource; }
    const WktParser& target() const { return mTarget; }
    QString unitOfMeasurement() const;
    QComboBox* sourceBox() const { return mSourceBox; }
    QComboBox* targetBox() const { return mTargetBox; }
    QLineEdit* unitEdit() const { return mUnit; }

signals:
    void sourceChanged(const WktParser* system);
    void destinationChanged(const WktParser* system);
    void unitOfMeasurementChanged(QString unit);

public slots:
    void onSourceChanged(int index);
    void onDestinationChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int sourceEntry() const;
    int targetEntry() const;
    // Fills both boxes; the source's current entry is the listed system
    // when there is one and wanted is ListedEntry, else wanted.
    void rebuild(int wantedSource);
    // The chosen system, or null when the dialog was cancelled.
    const WktParser* chooseProjectedSystem();

    const ApplicationContext& mContext;
    bool mTakeFromProject;
    const WorkspaceDocumentInterface* mProject;
    ProjCSSelectionDialog* mDialog = nullptr;
    WktParser mSource;
    WktParser mTarget;
    int mLastSource = LocalEntry;
    QComboBox* mSourceBox;
    QComboBox* mTargetBox;
    QLineEdit* mUnit;
};
