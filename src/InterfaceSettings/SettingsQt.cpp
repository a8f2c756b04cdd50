/*
 * Keeps settings in one flat map from "category/key" to a QVariant, with the hidden, global and
 * secret marks and the ranges held beside it under the same key text. A store is filled from XML
 * first; two ini files then override keys that are already known. Setters pass through store(),
 * which tells the key's watcher, while loading, copying and restoring write the map directly and
 * tell none. save() splits the values between an own and a shared ini file by the global mark,
 * leaves secret keys out, and also runs on destruction.
 */
#include "InterfaceSettings/SettingsQt.h"

#include "InterfaceSettings/SettingsValueWatcher.h"
#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QSettings>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <limits>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Resources of a static library are registered by hand, at global scope.
static void initDefaultSettingsResource() { Q_INIT_RESOURCE(DefaultSettings); }

namespace {

const char kDefaultSettings[] = ":/DefaultSettings.xml";
// These two names form the path of the shared ini file that holds the keys marked global. Changing
// either one makes the values already saved there unreachable.
const char kSharedOrganisation[] = "Pelvar s.r.l.";
const char kSharedApplication[] = "Common";

// The ini file of an organisation's application under the storage folder.
QString iniPath(const QString& base, const QString& organisation, const QString& application)
{
    // Empty names get a fallback so that the path keeps its two levels: with both empty, the
    // result is Vesk/Vesk.ini under base.
    const QString org = organisation.isEmpty() ? QStringLiteral("Vesk") : organisation;
    const QString app = application.isEmpty() ? QStringLiteral("Vesk") : application;
    return QDir(base).filePath(org + "/" + app + ".ini");
}

// The ini files may hold the user's paths and accounts: only the user reads
// them. A missing file is made with mode 600 before Qt writes it (its atomic
// save keeps the mode of the file it replaces); an older file of this user
// loses the group's and others' access.
void keepOwnerOnly(const QString& path)
{
    // open() cannot create a file in a folder that does not exist, so the folders come first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes this fail when anything already exists at the path, so a valid descriptor means
    // that the file is new and has had its narrow mode from the start.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link fails the regular-file test and is left
    // alone, as is another user's file. The mask keeps the owner's bits: 0644 becomes 0600, 0755
    // becomes 0700. A file with no group or other bits skips chmod, and a failed chmod is logged
    // without stopping the save.
    if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0 && ::chmod(name.constData(), info.st_mode & 0700) != 0)
        VeskCore::logLine("SettingsQt: cannot make ", path.toStdString(), " private to its owner");
}

std::unique_ptr<QSettings> openStore(const QString& base, const QString& organisation, const QString& application)
{
    auto settings = std::make_unique<QSettings>(iniPath(base, organisation, application), QSettings::IniFormat);
    // Set before the first access, because the codec governs how text is both read from and
    // written to the file.
    settings->setIniCodec("UTF-8");
    return settings;
}

QString joinKey(const QString& category, const QString& key) { return QStringLiteral("%1/%2").arg(category, key); }

// A key without a slash counts as its own category here, whereas categoryKeys() lists no names for
// it.
QString categoryOf(const QString& fullKey)
{
    const int at = fullKey.indexOf('/');
    return at < 0 ? fullKey : fullKey.left(at);
}

} // namespace

// ------------------------------------------------------------ construction

SettingsQt::SettingsQt(bool persistent, bool loadDefaults, const QString& storageFolder)
    : mStorageFolder(persistent ? storageFolder : QString()), mPersistent(persistent)
{
    VESK_THROW_CHECK(!persistent || !storageFolder.isEmpty(), "A persistent settings store needs its folder.");
    // The defaults must come before the ini files: loadFromSystem() looks up just the keys already
    // in mValues, so with an empty map it would read nothing.
    if (loadDefaults) {
        // Without this the ":/" path may not resolve, and parseXml returns silently when it cannot
        // open its file.
        initDefaultSettingsResource();
        parseXml(QString::fromLatin1(kDefaultSettings), true);
    }
    if (mPersistent)
        loadFromSystem(mStorageFolder);
}

SettingsQt::SettingsQt(const QString& fileName) : mFileName(fileName) { parseXml(fileName, false); }

// Watchers are not copied: the destructor deletes them, so each one must belong to a single store.
// The values arrive through restoreCategory, where an empty category means all keys.
SettingsQt::SettingsQt(const SettingsQt& other)
    : VeskCore::Settings(), mHidden(other.mHidden), mGlobal(other.mGlobal), mSecret(other.mSecret)
{
    restoreCategory(other, QString());
}

SettingsQt& SettingsQt::operator=(const SettingsQt& other)
{
    // Assigning a store to itself would otherwise clear the very values it is about to copy.
    if (this == &other)
        return *this;
    // The target stops being persistent, so neither a later save() nor the destructor writes the
    // assigned values to the ini files.
    mPersistent = false;
    mHidden = other.mHidden;
    mGlobal = other.mGlobal;
    mSecret = other.mSecret;
    mValues.clear();
    restoreCategory(other, QString());
    return *this;
}

SettingsQt::~SettingsQt()
{
    // A persistent store writes itself out here even if nobody called save(). The result is
    // dropped, so code that must know about a failure has to call save() itself beforehand.
    save();
    qDeleteAll(mWatchers);
}

// Overlays the values found under another folder without changing mStorageFolder, so a later
// save() still writes to the store's own place.
void SettingsQt::readPersistedValues(const QString& storageFolder)
{
    VESK_CHECK(!storageFolder.isEmpty(), , "No settings folder to read from.");
    loadFromSystem(storageFolder);
}

void SettingsQt::loadFromSystem(const QString& storageFolder)
{
    auto own = openStore(storageFolder, QCoreApplication::organizationName(), QCoreApplication::applicationName());
    auto shared =
        openStore(storageFolder, QString::fromLatin1(kSharedOrganisation), QString::fromLatin1(kSharedApplication));
    // Walking the known keys rather than the file's keys means that an ini entry the store has
    // never heard of does not enter it.
    const QStringList known = mValues.keys();
    for (const QString& key : known) {
        // save() does not write secret keys, so an entry for one in the file is ignored as well.
        if (mSecret.contains(key))
            continue;
        QSettings& from = mGlobal.contains(key) ? *shared : *own;
        if (!from.contains(key))
            continue;
        const QVariant value = from.value(key);
        // A value outside its key's range (or no number where one is
        // ranged) is not kept: the default stays.
        const int slash = key.indexOf(QLatin1Char('/'));
        // For a range of 1 to 10, a stored "12" or "abc" is refused and the earlier value stays,
        // while "10" is accepted because both bounds are inclusive. Keys without a range pass.
        if (slash > 0 && !isValueInRange(key.left(slash), key.mid(slash + 1), value.toString())) {
            VeskCore::logLine("SettingsQt: ignoring `", key.toStdString(), "` = `", value.toString().toStdString(),
                              "` from ", from.fileName().toStdString(), ": outside its range");
            continue;
        }
        mValues[key] = value;
    }
}

bool SettingsQt::save()
{
    if (!mPersistent)
        return true;
    // Both files need their mode before QSettings writes them, so these calls stay ahead of the
    // sync() calls below.
    keepOwnerOnly(iniPath(mStorageFolder, QCoreApplication::organizationName(), QCoreApplication::applicationName()));
    keepOwnerOnly(iniPath(mStorageFolder, QString::fromLatin1(kSharedOrganisation), QString::fromLatin1(kSharedApplication)));
    auto own = openStore(mStorageFolder, QCoreApplication::organizationName(), QCoreApplication::applicationName());
    auto shared =
        openStore(mStorageFolder, QString::fromLatin1(kSharedOrganisation), QString::fromLatin1(kSharedApplication));
    // Values equal to their default are written too. Entries in the files that this store does not
    // know are left as they are.
    for (auto it = mValues.constBegin(); it != mValues.constEnd(); ++it) {
        if (mSecret.contains(it.key()))
            continue;
        (mGlobal.contains(it.key()) ? *shared : *own).setValue(it.key(), it.value());
    }
    // sync() forces the write now, so that status() can report its errors; left to the QSettings
    // destructors, a failed write would go unnoticed.
    own->sync();
    shared->sync();
    return own->status() == QSettings::NoError && shared->status() == QSettings::NoError;
}

// ------------------------------------------------------------ values

QString SettingsQt::fullKey(const std::string& category, const std::string& key) const
{
    // Has to yield the same text as joinKey(): marks and ranges are filed under joinKey() and are
    // looked up with the keys of mValues.
    return QString::fromStdString(makeKey(category, key));
}

void SettingsQt::store(const QString& key, const QVariant& value)
{
    // The value is stored before the watcher is told, so code that reacts by reading the store
    // sees the new value.
    mValues[key] = value;
    notifyWatcher(key);
}

void SettingsQt::setValue(const std::string& category, const std::string& key, const std::string& value)
{
    // Just the exact lower-case words become numbers: "true" is stored as 1.0 and reads back as
    // the string "1", while "True" stays text. setQString() comes through here too, so the same
    // holds for it.
    if (value == "true")
        store(fullKey(category, key), QVariant(1.0));
    else if (value == "false")
        store(fullKey(category, key), QVariant(0.0));
    else
        store(fullKey(category, key), QVariant(QString::fromStdString(value)));
}

void SettingsQt::setValue(const std::string& category, const std::string& key, double value)
{
    store(fullKey(category, key), QVariant(value));
}

void SettingsQt::setValue(const std::string& category, const std::string& key, int value)
{
    store(fullKey(category, key), QVariant(value));
}

void SettingsQt::setValue(const std::string& category, const std::string& key, bool value)
{
    // Uses the same 1.0 and 0.0 as the string setter, so a flag has one form whichever setter
    // stored it.
    store(fullKey(category, key), QVariant(value ? 1.0 : 0.0));
}

void SettingsQt::setQString(const std::string& category, const std::string& key, const QString& value)
{
    setValue(category, key, value.toStdString());
}

void SettingsQt::setStringList(const std::string& category, const std::string& key, const QStringList& value)
{
    store(fullKey(category, key), QVariant(value));
}

bool SettingsQt::contains(const std::string& category, const std::string& key) const
{
    return mValues.contains(fullKey(category, key));
}

bool SettingsQt::getBool(const std::string& category, const std::string& key) const
{
    if (!contains(category, key))
        return getDefaultBool(category, key);
    return mValues.value(fullKey(category, key)).toBool();
}

// The default applies when the key is missing, not when its value fails to convert: a stored "abc"
// gives 0. The other typed getters choose between value and default in the same way.
int SettingsQt::getInt(const std::string& category, const std::string& key) const
{
    if (!contains(category, key))
        return getDefaultInt(category, key);
    return mValues.value(fullKey(category, key)).toInt();
}

double SettingsQt::getDouble(const std::string& category, const std::string& key) const
{
    if (!contains(category, key))
        return getDefaultDouble(category, key);
    return mValues.value(fullKey(category, key)).toDouble();
}

std::string SettingsQt::getString(const std::string& category, const std::string& key) const
{
    if (!contains(category, key))
        return getDefaultString(category, key);
    return mValues.value(fullKey(category, key)).toString().toStdString();
}

QStringList SettingsQt::getStringList(const std::string& category, const std::string& key) const
{
    // A missing key yields a list of one item, the default string, not an empty list.
    if (!contains(category, key))
        return QStringList{QString::fromStdString(getDefaultString(category, key))};
    return mValues.value(fullKey(category, key)).toStringList();
}

QColor SettingsQt::getColor(const std::string& category, const std::string& key) const
{
    // Text that is no colour name or code gives an invalid QColor, so callers can test isValid().
    return QColor(QString::fromStdString(getString(category, key)));
}

std::vector<std::string> SettingsQt::keys(const std::string& category) const
{
    std::vector<std::string> out;
    for (const QString& k : categoryKeys(QString::fromStdString(category)))
        out.push_back(k.toStdString());
    return out;
}

QVariant SettingsQt::value(const QString& key) const { return mValues.value(key); }

QStringList SettingsQt::categories() const
{
    QStringList out;
    for (auto it = mValues.constBegin(); it != mValues.constEnd(); ++it) {
        const QString c = categoryOf(it.key());
        if (!out.contains(c))
            out.append(c);
    }
    // Sorting by UTF-8 bytes gives writeXml() a category order that does not depend on the locale.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return out;
}

QStringList SettingsQt::categoryKeys(const QString& category) const
{
    // The two cases return different things: full keys for an empty category, names without the
    // category otherwise. restoreCategory() relies on this when it rebuilds the key.
    if (category.isEmpty())
        return mValues.keys();
    QStringList out;
    for (auto it = mValues.constBegin(); it != mValues.constEnd(); ++it) {
        const int at = it.key().indexOf('/');
        // Splits at the first slash, so "A/B/C" belongs to category "A" under the name "B/C".
        if (at >= 0 && it.key().left(at) == category)
            out.append(it.key().mid(at + 1));
    }
    return out;
}

int SettingsQt::commitChangesTo(SettingsQt& store) const { return commitChangesTo(store, nullptr); }

int SettingsQt::commitChangesTo(SettingsQt& store, const SettingsQt& since) const
{
    return commitChangesTo(store, &since);
}

// Copies values that differ from the target and, when since is given, also differ from that
// earlier state. If a key is 5 here and in since but 7 in the target, it was not changed here, and
// the target keeps its 7. Keys absent here are not removed from the target. The result is the
// number of values written.
int SettingsQt::commitChangesTo(SettingsQt& store, const SettingsQt* since) const
{
    const auto holds = [](const SettingsQt& settings, const QString& key, const QVariant& value) {
        const auto found = settings.mValues.constFind(key);
        return found != settings.mValues.constEnd() && found.value() == value;
    };
    int changed = 0;
    for (auto it = mValues.constBegin(); it != mValues.constEnd(); ++it) {
        if ((since && holds(*since, it.key(), it.value())) || holds(store, it.key(), it.value()))
            continue;
        // Goes through the target's store() so that its watchers hear of each change.
        store.store(it.key(), it.value());
        ++changed;
    }
    return changed;
}

void SettingsQt::restoreCategory(const SettingsQt& source, const QString& category)
{
    // Adds and overwrites keys but removes none: a key that source lacks keeps its present value.
    // No watcher is told.
    for (const QString& name : source.categoryKeys(category)) {
        const QString key = category.isEmpty() ? name : joinKey(category, name);
        mValues[key] = source.value(key);
    }
}

// ------------------------------------------------------------ marks and ranges

bool SettingsQt::isHidden(const QString& category, const QString& key) const
{
    return mHidden.contains(joinKey(category, key));
}

void SettingsQt::setHidden(const QString& category, const QString& key, bool hidden)
{
    hidden ? (void)mHidden.insert(joinKey(category, key)) : (void)mHidden.remove(joinKey(category, key));
}

bool SettingsQt::isGlobal(const QString& category, const QString& key) const
{
    return mGlobal.contains(joinKey(category, key));
}

void SettingsQt::setGlobal(const QString& category, const QString& key, bool global)
{
    global ? (void)mGlobal.insert(joinKey(category, key)) : (void)mGlobal.remove(joinKey(category, key));
}

void SettingsQt::setSecret(const QString& category, const QString& key, bool secret)
{
    secret ? (void)mSecret.insert(joinKey(category, key)) : (void)mSecret.remove(joinKey(category, key));
}

bool SettingsQt::getRange(const QString& category, const QString& key, double& minimum, double& maximum) const
{
    // When the key has no range, minimum and maximum are left untouched, so callers must check the
    // result first.
    auto it = mRanges.constFind(joinKey(category, key));
    if (it == mRanges.constEnd())
        return false;
    minimum = it->first;
    maximum = it->second;
    return true;
}

bool SettingsQt::isValueInRange(const QString& category, const QString& key, const QString& value) const
{
    double lo = 0, hi = 0;
    // A key without a range accepts any text, even text that is no number.
    if (!getRange(category, key, lo, hi))
        return true;
    bool ok = false;
    const double v = parseSettingsNumber(value, &ok);
    return ok && lo <= v && v <= hi;
}

QString SettingsQt::clampToRange(const QString& category, const QString& key, const QString& value) const
{
    double lo = 0, hi = 0;
    if (!getRange(category, key, lo, hi))
        return value;
    bool ok = false;
    const double v = parseSettingsNumber(value, &ok);
    // For a range of 1 to 10, "0" and "abc" both become "1" and "12" becomes "10". A value inside
    // the range is returned as the original text, so "5.0" is not rewritten as "5".
    if (!ok || v < lo)
        return QVariant(lo).toString();
    if (v > hi)
        return QVariant(hi).toString();
    return value;
}

// ------------------------------------------------------------ watchers

SettingsValueWatcher* SettingsQt::valueWatcher(const QString& key)
{
    // One watcher per key, made on first request and kept until the store is destroyed, so callers
    // must not delete it or use it after the store.
    auto it = mWatchers.find(key);
    if (it == mWatchers.end())
        it = mWatchers.insert(key, new SettingsValueWatcher(key, this));
    return it.value();
}

QMetaObject::Connection SettingsQt::connectValueChanged(const QString& key, const QObject* context,
                                                       std::function<void(const QVariant& value)> onChange)
{
    // Qt drops the connection when context is destroyed, so onChange may use that object without
    // disconnecting by hand.
    return QObject::connect(valueWatcher(key), &SettingsValueWatcher::valueChanged, context,
                            [onChange = std::move(onChange)](const QVariant& value) { onChange(value); });
}

void SettingsQt::notifyWatcher(const QString& key)
{
    // Looks up without creating, so setting a key that nobody watches costs no watcher object.
    auto it = mWatchers.constFind(key);
    if (it != mWatchers.constEnd())
        it.value()->notify();
}

// ------------------------------------------------------------ XML files

void SettingsQt::parseXml(const QString& fileName, bool asDefaults)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QXmlStreamReader xml(&file);
    QString category, key, text;
    // atEnd() also turns true on a parse error, so a malformed file ends the loop quietly and the
    // entries read before the error stay applied.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("Category")) {
            // The name lives outside the loop because the entries that follow take their category
            // from it.
            if (attributes.hasAttribute(QLatin1String("name")))
                category = attributes.value(QLatin1String("name")).toString();
            continue;
        }
        if (xml.name() != QLatin1String("Entry"))
            continue;
        if (attributes.hasAttribute(QLatin1String("key")))
            key = attributes.value(QLatin1String("key")).toString();
        if (attributes.hasAttribute(QLatin1String("value")))
            text = attributes.value(QLatin1String("value")).toString();
        const QString full = joinKey(category, key);
        // The presence of the attribute counts, not its text, and an entry without it clears a
        // mark set earlier.
        setHidden(category, key, attributes.hasAttribute(QLatin1String("hidden")));
        setGlobal(category, key, attributes.hasAttribute(QLatin1String("global")));
        setSecret(category, key, attributes.hasAttribute(QLatin1String("secret")));
        // A range needs both bounds as valid numbers; if not, the key keeps whatever range it had.
        if (attributes.hasAttribute(QLatin1String("min")) && attributes.hasAttribute(QLatin1String("max"))) {
            bool okMin = false, okMax = false;
            const double lo = parseSettingsNumber(attributes.value(QLatin1String("min")).toString(), &okMin);
            const double hi = parseSettingsNumber(attributes.value(QLatin1String("max")).toString(), &okMax);
            if (okMin && okMax)
                mRanges[full] = qMakePair(lo, hi);
            else
                VeskCore::logLine("SettingsQt::parseXml warning: ", "min or max attributes are invalid");
        }
        // Whole words only: a path that merely contains "true" stays a path.
        std::string value = text.toStdString();
        // After this, setDefault and setValue both receive "1" or "0", and setValue stores it as
        // text; getBool() reads those as true and false.
        if (value == "true")
            value = "1";
        else if (value == "false")
            value = "0";
        const std::string c = category.toStdString(), k = key.toStdString();
        // As defaults, the file registers each default and fills in just the missing values, so
        // values already set survive. Otherwise it replaces the value and leaves the registered
        // default alone.
        if (asDefaults) {
            setDefault(c, k, value);
            if (!contains(c, k))
                setValue(c, k, value);
        } else {
            setValue(c, k, value);
        }
    }
}

bool SettingsQt::writeXml(const QString& fileName, const QStringList& wanted, bool includeHidden,
                          bool includeKeysWithoutDefault) const
{
    if (fileName.isEmpty())
        return false;
    // The document is built in memory so that an XML error returns before the target file is
    // touched.
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::WriteOnly);
    file.write("\xEF\xBB\xBF");
    QXmlStreamWriter xml(&file);
    xml.setCodec("UTF-8");
    xml.setAutoFormatting(true);
    // A negative indent means tabs, here one per level.
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("Settings"));
    for (const QString& category : categories()) {
        // An empty wanted list selects all categories.
        if (category.isEmpty() || (!wanted.isEmpty() && !wanted.contains(category)))
            continue;
        bool opened = false;
        for (const QString& name : categoryKeys(category)) {
            const QString full = joinKey(category, name);
            const QString text = value(full).toString();
            // Secret keys are left out whatever the flags say, so includeHidden does not bring
            // them back.
            if (text.isEmpty() || mSecret.contains(full))
                continue;
            const bool hidden = mHidden.contains(full);
            if (hidden && !includeHidden)
                continue;
            if (!includeKeysWithoutDefault && !hasDefault(category.toStdString(), name.toStdString()))
                continue;
            // The element is opened at the first entry that passes the filters, so a category with
            // nothing to write leaves no empty element.
            if (!opened) {
                xml.writeStartElement(QStringLiteral("Category"));
                xml.writeAttribute(QStringLiteral("name"), category);
                opened = true;
            }
            xml.writeEmptyElement(QStringLiteral("Entry"));
            xml.writeAttribute(QStringLiteral("key"), name);
            xml.writeAttribute(QStringLiteral("value"), text);
            if (hidden)
                xml.writeAttribute(QStringLiteral("hidden"), QStringLiteral("true"));
        }
        if (opened)
            xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError())
        return false;
    return VeskCore::AtomicOutputFile::writeFile(QFile::encodeName(fileName).toStdString(), bytes.constData(),
                                                 std::size_t(bytes.size()));
}

// ------------------------------------------------------------ free functions

double parseSettingsNumber(const QString& text, bool* ok)
{
    bool dummy = false;
    // Lets the code below report through one reference even when the caller passes no ok pointer.
    bool& good = ok ? *ok : dummy;
    if (text.isEmpty()) {
        good = false;
        return 0.0;
    }
    // The infinities map to the largest finite doubles, so an open bound works in ordinary
    // comparisons: min "0" with max "inf" accepts every finite number from 0 up.
    if (text == QLatin1String("-inf")) {
        good = true;
        return std::numeric_limits<double>::lowest();
    }
    if (text == QLatin1String("+inf") || text == QLatin1String("inf")) {
        good = true;
        return std::numeric_limits<double>::max();
    }
    return text.toDouble(&good);
}

QColor colorFromStdString(const std::string& text) { return QColor(QString::fromStdString(text)); }

void parseVector3(const std::string& text, double out[3])
{
    std::istringstream in(text);
    // Fixes the decimal point as "." whatever the program's global locale is.
    in.imbue(std::locale::classic());
    for (int i = 0; i < 3; ++i) {
        out[i] = 0.0;
        if (!(in >> out[i])) {
            // A token that is no number becomes 0 and is skipped, so the rest keep their places:
            // "1 ? 3" gives 1, 0, 3. Without clear() the stream would stay failed and the later
            // numbers would be lost. Text that ends early leaves zeros: "1" gives 1, 0, 0.
            out[i] = 0.0;
            in.clear();
            std::string skip;
            in >> skip;
        }
    }
}
