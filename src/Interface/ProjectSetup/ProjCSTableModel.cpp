#include "Interface/ProjectSetup/ProjCSTableModel.h"

#include <algorithm>
#include <memory>
#include <string>

#include <QFile>

#include "InterfaceCore/InterfaceCoreResources.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/ZipArchive.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WaitForFuture.h"

namespace {

constexpr std::size_t kReservedSystems = 5000;

struct LoadedProjCSList {
    std::vector<WktParser> records;
    bool ok = false;
};

} // namespace

ProjCSTableModel::ProjCSTableModel(const ApplicationContext& context, QObject* parent, const QString& archive)
    : QAbstractTableModel(parent), mContext(context), mArchive(archive)
{
    initInterfaceCoreResources();
    reload();
}

// A table: the cells have no rows or columns of their own.
int ProjCSTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(mRecords.size());
}

int ProjCSTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant ProjCSTableModel::data(const QModelIndex& index, int role) const
{
    const WktParser* system = record(index);
    if (!system || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return QString::fromStdString(system->displayName());
}

QVariant ProjCSTableModel::headerData(int section, Qt::Orientation orientation, int) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (section == 0)
        return QStringLiteral("String");
    if (section == 1)
        return QStringLiteral("Number");
    return QVariant();
}

const WktParser* ProjCSTableModel::record(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= mRecords.size())
        return nullptr;
    return &mRecords[static_cast<std::size_t>(index.row())];
}

std::vector<WktParser> ProjCSTableModel::readList(const QString& archive, bool* ok)
{
    if (ok)
        *ok = false;
    std::vector<WktParser> records;
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    const QByteArray zipped = file.readAll();
    VeskCore::ZipArchive zip(zipped.constData(), static_cast<std::size_t>(zipped.size()));
    std::string name;
    std::size_t size = 0;
    std::unique_ptr<unsigned char[]> bytes(zip.extractFile(0, name, size));
    if (!bytes)
        return records;
    records.reserve(kReservedSystems);
    const std::string text(reinterpret_cast<const char*>(bytes.get()), size);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        WktParser system(line);
        if (system.isSupportedProjection())
            records.push_back(std::move(system));
    }
    // Repeated names keep their file order.
    std::stable_sort(records.begin(), records.end(),
                     [](const WktParser& a, const WktParser& b) { return a.name() < b.name(); });
    if (ok)
        *ok = true;
    return records;
}

void ProjCSTableModel::reload()
{
    const VeskCore::Settings* settings = mContext.settings();
    const std::string customText =
        settings && settings->contains("Application", "CustomPCS") ? settings->getString("Application", "CustomPCS")
                                                                   : std::string();
    const WktParser custom(customText);

    LoadedProjCSList loaded;
    {
        VeskCore::ProgressScope shown(mContext.progress(), "Loading data");
        const QString archive = mArchive;
        const VeskCore::JobResult<void> read =
            waitForJob([&loaded, archive] { loaded.records = readList(archive, &loaded.ok); });
        if (!read.succeeded()) {
            loaded = LoadedProjCSList();
            mContext.prompts().showError(QString::fromStdString("Cannot read the coordinate systems: " + read.error()));
        }
    }

    // Built apart and swapped in on the GUI thread: views never read a
    // list being rebuilt.
    beginResetModel();
    mRecords = loaded.records;
    if (loaded.ok && custom.isSupportedProjection())
        mRecords.push_back(custom);
    endResetModel();
}
