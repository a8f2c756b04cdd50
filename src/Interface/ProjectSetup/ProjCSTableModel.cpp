/*
 * Reads a zipped text list of coordinate systems, keeps the supported ones in natural name order
 * and serves them as a two-column table. reload runs readList as a job; readList calls
 * readArchive, directly or through a cache shared by the whole process, and readArchive parses
 * each line with listEntry and sorts with naturalLess. The result gathers in locals and reaches
 * mRecords only inside the model reset, so data and record see a finished list. The constructor
 * already reloads, so a new model is filled.
 */
#include "Interface/ProjectSetup/ProjCSTableModel.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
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

// A capacity hint that spares reallocations while parsing; a longer list still fits.
constexpr std::size_t kReservedSystems = 5000;

// Text order with runs of digits compared as numbers ("zone 9N" before
// "zone 10N"); equal numbers with more leading zeros, and then byte order,
// decide ties.
bool naturalLess(const std::string& a, const std::string& b)
{
    // The two positions move apart once digit runs of different length have compared equal.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (digitA && digitB) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA])))
                ++endA;
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB])))
                ++endB;
            // Skip leading zeros but keep the last digit, so "000" is compared as "0" and not as
            // an empty run.
            std::size_t firstA = i, firstB = j;
            while (firstA + 1 < endA && a[firstA] == '0')
                ++firstA;
            while (firstB + 1 < endB && b[firstB] == '0')
                ++firstB;
            // Without leading zeros the longer run is the larger number: "9" has length 1 and "10"
            // length 2, so 9 comes first. Nothing is converted, so a run of any length cannot
            // overflow.
            const std::size_t lengthA = endA - firstA, lengthB = endB - firstB;
            if (lengthA != lengthB)
                return lengthA < lengthB;
            // The runs are equally long here, so byte order is numeric order.
            const int order = a.compare(firstA, lengthA, b, firstB, lengthB);
            if (order != 0)
                return order < 0;
            // Equal numbers, such as "07" and "7": go on behind each run and leave the zeros to
            // the final comparison.
            i = endA;
            j = endB;
            continue;
        }
        // The unsigned casts put bytes above 127 after ASCII whether or not char is signed.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One text has ended and comes first: "zone 9" before "zone 9N".
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();
    // What remains differs in leading zeros at most: "zone 07" comes before "zone 7" because '0' <
    // '7'. Only identical texts count as equal, which keeps the order strict for the sort.
    return a < b;
}

// A list line: the well-known text, then a tab, the EPSG code, a tab and
// the EPSG name when the system has them.
WktParser listEntry(const std::string& line)
{
    // Without a tab the position is npos, and substr then takes the whole line as the well-known
    // text.
    const std::size_t tab = line.find('\t');
    WktParser system(line.substr(0, tab));
    if (tab != std::string::npos) {
        const std::size_t second = line.find('\t', tab + 1);
        // atoi gives 0 for text that does not start with a number, which counts as no code. A code
        // is also dropped when no second tab follows it.
        const int code = std::atoi(line.substr(tab + 1, second == std::string::npos ? std::string::npos
                                                                                    : second - tab - 1)
                                       .c_str());
        if (code > 0 && second != std::string::npos) {
            system.setEpsg(code, line.substr(second + 1));
            return system;
        }
    }
    // A line without a code is not looked up.
    system.setEpsg(0, std::string());
    return system;
}

// What the loading job hands back; ok tells a failed read from a list that is merely empty.
struct LoadedProjCSList {
    std::vector<WktParser> records;
    bool ok = false;
};

} // namespace

ProjCSTableModel::ProjCSTableModel(const ApplicationContext& context, QObject* parent, const QString& archive)
    : QAbstractTableModel(parent), mContext(context), mArchive(archive)
{
    // Must come before reload: a ":/" path such as the default archive opens only when its
    // resource is registered.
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
    // Null for an invalid or foreign index, which then shows nothing.
    const WktParser* system = record(index);
    if (!system || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    // Code 0 means none: column 1 stays empty and column 0 shows the name without parentheses.
    const QString code = system->epsgCode() ? QStringLiteral("EPSG:%1").arg(system->epsgCode()) : QString();
    if (index.column() == 1)
        return code;
    const QString name = QString::fromStdString(system->displayName());
    // The two-argument arg replaces both marks in one pass, so a "%2" inside a name is left as it
    // is.
    return code.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, code);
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

// An index of another model, such as a proxy over this one, gives null, since its row may mean a
// different system. Map it to the source first.
const WktParser* ProjCSTableModel::record(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= mRecords.size())
        return nullptr;
    return &mRecords[static_cast<std::size_t>(index.row())];
}

namespace {

std::vector<WktParser> readArchive(const QString& archive, bool* ok)
{
    // Set to false first, so that every early return reports a failure.
    if (ok)
        *ok = false;
    std::vector<WktParser> records;
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    const QByteArray zipped = file.readAll();
    // The archive works on zipped's bytes by pointer, so zipped stays in scope until the member is
    // extracted.
    VeskCore::ZipArchive zip(zipped.constData(), static_cast<std::size_t>(zipped.size()));
    std::string name;
    std::size_t size = 0;
    // Only the first member is read.
    std::unique_ptr<unsigned char[]> bytes(zip.extractFile(0, name, size));
    if (!bytes)
        return records;
    records.reserve(kReservedSystems);
    const std::string text(reinterpret_cast<const char*>(bytes.get()), size);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline. When it has one, start equals the size afterwards
        // and no empty line is added.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        WktParser system = listEntry(line);
        if (system.isSupportedProjection())
            records.push_back(std::move(system));
    }
    // Repeated names keep their file order.
    std::stable_sort(records.begin(), records.end(), [](const WktParser& a, const WktParser& b) {
        return naturalLess(a.displayName(), b.displayName());
    });
    if (ok)
        *ok = true;
    return records;
}

} // namespace

std::vector<WktParser> ProjCSTableModel::readList(const QString& archive, bool* ok)
{
    // An embedded archive cannot change while the program runs: it is read
    // and parsed once (seconds for the whole list) and then copied. A read
    // that fails (a resource not yet registered) is not kept.
    if (!archive.startsWith(QStringLiteral(":/")))
        return readArchive(archive, ok);
    // The lock is held while the archive is read, so a second caller waits and then finds the
    // finished list instead of parsing it again.
    static std::mutex mutex;
    static std::map<QString, std::vector<WktParser>> read;
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = read.find(archive);
    if (found == read.end()) {
        bool readOk = false;
        std::vector<WktParser> records = readArchive(archive, &readOk);
        if (ok)
            *ok = readOk;
        if (!readOk)
            return records;
        found = read.emplace(archive, std::move(records)).first;
    }
    if (ok)
        *ok = true;
    // The copy is made before the lock is released.
    return found->second;
}

void ProjCSTableModel::reload()
{
    const VeskCore::Settings* settings = mContext.settings();
    const std::string customText =
        settings && settings->contains("Application", "CustomPCS") ? settings->getString("Application", "CustomPCS")
                                                                   : std::string();
    WktParser custom(customText);

    LoadedProjCSList loaded;
    {
        VeskCore::ProgressScope shown(mContext.progress(), "Loading data");
        const QString archive = mArchive;
        // The job writes loaded and custom by reference; they are used here again only after
        // waitForJob returns. The archive name is captured as a copy.
        const VeskCore::JobResult<void> read =
            waitForJob([&loaded, &custom, archive] {
                loaded.records = readList(archive, &loaded.ok);
                // The user's system shows its code when PROJ knows it.
                if (custom.isSupportedProjection())
                    custom.setEpsg(custom.epsgCode(), custom.epsgName());
            });
        // Drop whatever a failed job left behind; the table is then reset to empty.
        if (!read.succeeded()) {
            loaded = LoadedProjCSList();
            mContext.prompts().showError(QString::fromStdString("Cannot read the coordinate systems: " + read.error()));
        }
    }

    // Built apart and swapped in on the GUI thread: views never read a
    // list being rebuilt.
    beginResetModel();
    mRecords = loaded.records;
    // Appended after the sort, so the user's system is the last row whatever its name. It is left
    // out when the list could not be read.
    if (loaded.ok && custom.isSupportedProjection())
        mRecords.push_back(custom);
    endResetModel();
}
