#pragma once
// The frame shared by the properties dialogs of the sparse cloud, dense
// cloud, mesh and textured mesh: a "Statistics" group the kind fills, the
// "Generation Info" fields (preset, preset type, running time, program
// version, date), and the "Computation Settings" table of the element's
// generation info, with its export to a settings file and "Open Associated
// Log", which shows the run's log in a read-only view of our own.
// Modeless; the setters of the kinds fill it and never show it.
#include <cstddef>
#include <cstdint>

#include <QDialog>
#include <QMap>
#include <QPointer>

#include "Workspace/ElementProperties.h"

class QGridLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QVariantAnimation;
class TupleDisplayWidget;
class WorkspaceDocument;

class ElementPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    // "Miravel", "Stereo", "Surface" or "Texture".
    const QString& category() const { return mCategory; }

    // "%1d %2h %3m %4s" of a whole number of seconds, read from the start of
    // the text as atoi does; empty when the text holds no number or one that
    // does not fit in 32 bits.
    static QString formatRunningTime(const std::string& seconds);
    // Whether a generation-info key is listed: the settings hold a value for
    // the category and key, and the key is not marked hidden.
    bool isListedSetting(const std::string& key) const;

    // The table's context menu: "Export to file...", enabled while the
    // dialog holds an element. The caller owns it.
    QMenu* createSettingsMenu();
    // Asks for a file and writes the listed settings over the embedded
    // defaults of the category (SettingsQt::writeXml); nothing without a
    // file name or an element.
    void exportSettings();
    // Shows every "Log" path of the generation info that names a text log;
    // the "not found" warning when none does.
    void openAssociatedLog();

public slots:
    void onSettingsTableContextMenuRequested(QPoint position);

protected:
    ElementPropertiesDialog(WorkspaceDocument& document, const QString& category, QWidget* parent);

    // The generation info of the element held; null when none is held.
    virtual const ElementProperties* heldProperties() const = 0;

    // A read-only, right-aligned statistics field, added as the next row.
    QLineEdit* addStatisticsField(const QString& label, const char* name);
    TupleDisplayWidget* addStatisticsTuple(const QString& label, const char* name);
    // The generation-info fields start hidden instead of "N/A" (the dense
    // dialog).
    void setGenerationInfoHidden(bool hidden) { mGenerationInfoHidden = hidden; }
    // Returns the generation-info fields to their initial state.
    void resetGenerationInfo();
    // The fields and the table from the element's generation info; extraKey
    // is listed whatever the settings say (empty for none).
    void fillGenerationInfo(const ElementProperties& properties, const std::string& extraKey = std::string());
    // Counts up the field from 0 to the count in 500 ms ("%L1"); a running
    // count of the same field stops first.
    void animateCount(QLineEdit* field, std::uint64_t count);
    // The X, Y and Z minima and maxima of the positions visited: a value
    // replaces a bound only when strictly beyond it (a NaN never does);
    // bounds start at the extreme single-precision values.
    struct Extents {
        Extents();
        void add(double x, double y, double z);
        // Every column of a column-major 3 x columns matrix.
        void addColumns(const double* xyz, std::ptrdiff_t columns);
        double low[3];
        double high[3];
    };
    // The extents of a column-major 3 x columns matrix, read in a job while
    // this thread waits (a cloud of millions of points takes a while).
    Extents extentsOf(const double* xyz, std::ptrdiff_t columns) const;
    // Each bound "%1" with field width 5, under the captions X, Y, Z.
    static void showExtents(TupleDisplayWidget* minimum, TupleDisplayWidget* maximum, const Extents& extents);

    WorkspaceDocument& document() const { return *mDocument; }

private:
    QLineEdit* makeField(QWidget* parent, const char* name, const QString& text) const;

    WorkspaceDocument* mDocument;
    QString mCategory;
    QGridLayout* mStatistics;
    QLineEdit* mPreset;
    QLineEdit* mPresetType;
    QLineEdit* mRunningTime;
    QLineEdit* mAppVersion;
    QLineEdit* mDate;
    QPushButton* mOpenLog;
    QTableWidget* mSettingsTable;
    bool mGenerationInfoHidden = false;
    QMap<QLineEdit*, QPointer<QVariantAnimation>> mCounts;
};
