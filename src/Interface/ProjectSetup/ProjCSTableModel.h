#pragma once
// The projected coordinate systems a user can choose from: the embedded
// list (":/PCSlist.zip", one ESRI well-known-text system per line, with
// its EPSG code and name after tabs) reduced to the systems the
// conversions handle, sorted stably by name with numbers as numbers, then
// the user's own system (Application/CustomPCS) as the last row. Column 0
// shows the name with the code ("ETRS89 / UTM zone 32N (EPSG:25832)"),
// column 1 the code.
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "Output/WktParser.h"

class ApplicationContext;

class ProjCSTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Loads the list at once; archive names another zip of the same form.
    explicit ProjCSTableModel(const ApplicationContext& context, QObject* parent = nullptr,
                              const QString& archive = QStringLiteral(":/PCSlist.zip"));

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The row's system; valid until the next reload. Null for an index of
    // no row.
    const WktParser* record(const QModelIndex& index) const;

    // Rebuilds the list on the thread pool behind the progress display (the
    // interface keeps painting) and swaps it in as a model reset.
    void reload();

    // The archive's supported systems, sorted; empty when the archive cannot
    // be read or holds no member (ok false then). An embedded archive (":/")
    // is read once per process. Any thread.
    static std::vector<WktParser> readList(const QString& archive, bool* ok = nullptr);

private:
    const ApplicationContext& mContext;
    QString mArchive;
    std::vector<WktParser> mRecords;
};
