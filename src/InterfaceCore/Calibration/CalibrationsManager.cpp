/*
 * Keeps calibrations by name and fills them with values from a network service. The blocking and
 * the asynchronous lookup both drop a lookup still waiting, record what the calibrations hold,
 * send one request through sendRequest and end in handleReply, which checks the reply's form and
 * hands its XML to apply. That record lets apply pass over calibrations that changed in the
 * meantime; text or XML given directly takes the same path without it. The asynchronous lookup
 * lives in mPending until finishPending takes it out or a newer lookup replaces it.
 */
#include "InterfaceCore/Calibration/CalibrationsManager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QXmlStreamReader>

#include <set>

#include <Eigen/Core>

#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/Calibration/OnlineCalibrationXml.h"
#include "InterfaceCore/NetworkMessageManager.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"

namespace {

void logCalibrationLine(const QString& text)
{
    VeskCore::logLine(text.toStdString());
}

QString blankless(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

// A key that is not in the settings reads as an empty string; for the endpoint or the key that
// makes sendRequest send nothing.
std::string settingText(const VeskCore::Settings& settings, const char* key)
{
    return settings.contains("Network", key) ? settings.getString("Network", key) : std::string();
}

} // namespace

// What a calibration held when a request named it.
struct CalibrationsManager::Snapshot {
    // Held as a shared pointer, not a bare address: the object stays alive while the reply is
    // awaited, so a replacement cannot turn up at the same address and pass for it.
    CalibrationPtr calibration;
    std::vector<double> numbers;
    std::string model, lens;

    static Snapshot of(const CalibrationPtr& c)
    {
        Snapshot s;
        s.calibration = c;
        // The values are copied out, because calibrations are edited in place and a reference
        // would follow the edit and hide it.
        const Eigen::MatrixXd& k = c->getK();
        for (Eigen::Index i = 0; i < k.size(); ++i)
            s.numbers.push_back(k.data()[i]);
        const Eigen::VectorXd& d = c->getDistortion();
        for (Eigen::Index i = 0; i < d.size(); ++i)
            s.numbers.push_back(d(i));
        // Sizes and flags join the matrix and distortion values in one list, so a single vector
        // comparison covers them. A changed number of distortion coefficients alters the list's
        // length and so counts as a change too.
        s.numbers.insert(s.numbers.end(),
                         {double(c->getWidth()), double(c->getHeight()), c->getCcdWidth(),
                          double(c->getAdjustInternalParameters()), double(c->getAdjustRadialDistortion()),
                          double(c->getAdjustTangentialDistortion()), double(c->getUsePrecalibration()),
                          double(c->isAutocalibrated())});
        s.model = c->getCameraModel();
        s.lens = c->getLens();
        return s;
    }
    bool operator==(const Snapshot& o) const
    {
        // Identity counts as well as content: another calibration stored under the same name is a
        // change even when its values are equal. Numbers are compared exactly, without a
        // tolerance.
        return calibration.get() == o.calibration.get() && numbers == o.numbers && model == o.model && lens == o.lens;
    }
};

// The lookup that waits for its reply.
struct CalibrationsManager::Pending {
    NetworkMessageManager* messages = nullptr;
    // Turns null by itself when the reply is deleted elsewhere, which is why abandon tests it
    // before use.
    QPointer<QNetworkReply> reply;
    QTimer* timer = nullptr;
    std::function<void(LookupResult)> handler;
    std::map<QString, Snapshot> snapshot;
    bool timedOut = false;

    // Drops the lookup without a word.
    void abandon()
    {
        // The signals are cut first, since abort emits finished and would otherwise run
        // finishPending for a lookup that is being dropped.
        if (reply) {
            reply->disconnect();
            reply->abort();
        }
        if (timer)
            timer->deleteLater();
        if (messages)
            messages->deleteLater();
    }
};

CalibrationsManager::Exchange CalibrationsManager::Exchange::fromSettings(const VeskCore::Settings& settings)
{
    Exchange e;
    e.endpoint = settingText(settings, "Endpoint");
    e.key = settingText(settings, "Key");
    e.salt = settingText(settings, "Salt");
    e.modulus = settings.contains("Network", "Modulus") ? settings.getInt("Network", "Modulus") : 0;
    return e;
}

CalibrationsManager::CalibrationsManager(QObject* parent) : QObject(parent) {}

CalibrationsManager::~CalibrationsManager()
{
    // A lookup still waiting ends here without its handler being called.
    if (mPending)
        mPending->abandon();
}

bool CalibrationsManager::addCalibration(const QString& name, const CalibrationPtr& calibration)
{
    if (!calibration || mCalibrations.count(name))
        return false;
    mCalibrations.emplace(name, calibration);
    // The signals follow the change of the map, so a slot that asks for the name already finds the
    // calibration.
    emit calibrationAdded(name);
    emit calibrationsChanged();
    return true;
}

bool CalibrationsManager::removeCalibration(const QString& name)
{
    if (!mCalibrations.erase(name))
        return false;
    emit calibrationRemoved(name);
    emit calibrationsChanged();
    return true;
}

void CalibrationsManager::clear()
{
    mCalibrations.clear();
}

CalibrationsManager::CalibrationPtr CalibrationsManager::calibration(const QString& name) const
{
    const auto it = mCalibrations.find(name);
    return it == mCalibrations.end() ? CalibrationPtr() : it->second;
}

bool CalibrationsManager::contains(const QString& name) const
{
    return mCalibrations.count(name) != 0;
}

std::vector<CalibrationsManager::CalibrationPtr> CalibrationsManager::calibrations() const
{
    std::vector<CalibrationPtr> out;
    for (const auto& entry : mCalibrations)
        out.push_back(entry.second);
    return out;
}

QStringList CalibrationsManager::names() const
{
    QStringList out;
    for (const auto& entry : mCalibrations)
        out << entry.first;
    return out;
}

QString CalibrationsManager::uniqueCalibrationName(const QString& text) const
{
    if (!contains(text))
        return text;
    // With "Cam" and "Cam 2" stored, the text "Cam" gives "Cam 3". The name is not reserved: it
    // stays free until addCalibration stores it.
    for (int n = 2;; ++n) {
        const QString name = text + " " + QString::number(n);
        if (!contains(name))
            return name;
    }
}

void CalibrationsManager::notifyCalibrationEdited(const QString& name)
{
    if (contains(name))
        emit calibrationsChanged();
}

QString CalibrationsManager::onlineRequestText() const
{
    QString text;
    for (const auto& entry : mCalibrations) {
        const DozuViD::CameraCalibration& c = *entry.second;
        // A model "Cam 1" of 4000 x 3000 pixels with the lens "24 mm" becomes
        // "Cam1,4000,3000,24mm#". An empty lens leaves its place empty, so the "#" follows the
        // last comma directly.
        text += blankless(QString::fromStdString(c.getCameraModel()) + "," + QString::number(c.getWidth()) + "," +
                          QString::number(c.getHeight()) + "," + QString::fromStdString(c.getLens()) + "#");
    }
    return text;
}

QString CalibrationsManager::lookupErrorMessage()
{
    return tr("Unable to get Online Calibration Data. Although this is not a critical error, Online Calibration data "
              "can help get better and faster results. If you proceed, Corvane will now automatically adjust camera "
              "calibrations. If you wish to retry to check for online calibration data, simply check your internet "
              "connection, go back and retry.");
}

QNetworkReply* CalibrationsManager::sendRequest(QObject* owner, NetworkMessageManager*& messagesOut)
{
    // Cleared before the first return, so the caller has a null pointer whenever the returned
    // reply is null.
    messagesOut = nullptr;
    if (mExchange.endpoint.empty() || mExchange.key.empty() || mCalibrations.empty())
        return nullptr;
    logCalibrationLine("Checking online calibration data...");
    auto* messages = new NetworkMessageManager(owner, mExchange.endpoint);
    messages->setKey(mExchange.key);
    messages->setSalt(mExchange.salt);
    messages->setModulus(mExchange.modulus);
    messages->setEnabled(true);
    messages->addField("cocrequest", onlineRequestText().toStdString());
    QNetworkReply* reply = messages->sendMessage("pullCalibration");
    // Without a reply nobody else would hold the messages object, so it is deleted here. Otherwise
    // the caller keeps it, because the reply's body is decoded through it later.
    if (!reply)
        delete messages;
    else
        messagesOut = messages;
    return reply;
}

std::map<QString, CalibrationsManager::Snapshot> CalibrationsManager::snapshot() const
{
    std::map<QString, Snapshot> out;
    for (const auto& entry : mCalibrations)
        out.emplace(entry.first, Snapshot::of(entry.second));
    return out;
}

void CalibrationsManager::dropPending()
{
    if (mPending) {
        mPending->abandon();
        mPending.reset();
    }
}

CalibrationsManager::LookupResult CalibrationsManager::lookupOnline()
{
    dropPending();
    // Taken before the request goes out: the wait below runs an event loop, in which the user or a
    // timer may still edit, add or remove calibrations.
    const std::map<QString, Snapshot> before = snapshot();
    // The messages live on this thread for the time of the call.
    QObject owner;
    // As a child of the local owner the messages object is freed on each way out of this method,
    // after the reply has been decoded.
    NetworkMessageManager* messages = nullptr;
    QNetworkReply* reply = sendRequest(&owner, messages);
    if (!reply)
        return LookupResult::NotSent;
    std::string body;
    if (!NetworkMessageManager::waitForReply(reply, mExchange.timeoutMs, body)) {
        logConnectionError();
        return LookupResult::Error;
    }
    return handleReply(QString::fromStdString(messages->decodeReply(body)), &before);
}

bool CalibrationsManager::lookupOnlineAsync(std::function<void(LookupResult)> handler)
{
    dropPending();
    auto pending = std::make_unique<Pending>();
    pending->snapshot = snapshot();
    QNetworkReply* reply = sendRequest(this, pending->messages);
    // No timer exists yet and mPending is still empty, so the local object can simply go out of
    // scope.
    if (!reply) {
        if (handler)
            handler(LookupResult::NotSent);
        return false;
    }
    pending->reply = reply;
    pending->handler = std::move(handler);
    pending->timer = new QTimer(this);
    pending->timer->setSingleShot(true);
    // The time-out does not report by itself. It marks the lookup and aborts the reply, whose
    // finished signal then leads to finishPending, so the handler is called from one place. The
    // comparison ignores a timer that belongs to an earlier lookup.
    connect(pending->timer, &QTimer::timeout, this, [this, reply] {
        if (mPending && mPending->reply == reply) {
            mPending->timedOut = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishPending(reply); });
    pending->timer->start(mExchange.timeoutMs);
    mPending = std::move(pending);
    return true;
}

void CalibrationsManager::finishPending(QNetworkReply* reply)
{
    // Only the reply of the current lookup may end it; after a drop or a replacement the signal
    // has no effect.
    if (!mPending || mPending->reply != reply)
        return;
    // The handler may start the next lookup.
    std::unique_ptr<Pending> done = std::move(mPending);
    done->timer->stop();
    LookupResult result = LookupResult::Error;
    // The flag is tested beside the error code, so a lookup that ran out of time counts as an
    // error whatever the reply reports.
    if (reply->error() != QNetworkReply::NoError || done->timedOut)
        logConnectionError();
    else
        result = handleReply(QString::fromStdString(done->messages->decodeReply(reply->readAll().toStdString())),
                             &done->snapshot);
    done->timer->deleteLater();
    // Deleted later, not at once, because this method runs inside a signal of the reply that this
    // object sent.
    done->messages->deleteLater();
    // The handler comes last: the result is applied and mPending is empty by then, and no member
    // of the manager is used after it.
    if (done->handler)
        done->handler(result);
}

void CalibrationsManager::logConnectionError()
{
    logCalibrationLine("Connection error when checking for online calibration data. Will use "
                       "Adjusted/Autocalibrated.");
}

CalibrationsManager::LookupResult CalibrationsManager::handleOnlineReply(const QString& text)
{
    return handleReply(text, nullptr);
}

CalibrationsManager::LookupResult CalibrationsManager::handleReply(const QString& text,
                                                                   const std::map<QString, Snapshot>* unchangedSince)
{
    if (!text.startsWith("OK")) {
        logCalibrationLine("No online calibration data available. Using Adjusted and/or Autocalibrated.");
        return LookupResult::NoData;
    }
    // Empty parts are kept, so "OK@@digest@xml" still has four. An "@" within the XML would make a
    // fifth part and the reply would be refused as malformed.
    const QStringList parts = text.split('@', Qt::KeepEmptyParts);
    // The digest is taken over the UTF-8 bytes of the XML and compared as lower-case hex, so
    // upper-case digits do not match. The second part is not looked at.
    const bool valid = parts.size() == 4 &&
                       parts[2] == QString::fromLatin1(
                                       QCryptographicHash::hash(parts[3].toUtf8(), QCryptographicHash::Sha1).toHex());
    if (!valid) {
        logCalibrationLine("Unexepected reply from server. Please try again in a few minutes or run the update "
                           "checker if you are running an outdated version.");
        return LookupResult::Error;
    }
    logCalibrationLine("Successfully received Online Calibration Data.");
    apply(parts[3], unchangedSince);
    return LookupResult::Applied;
}

bool CalibrationsManager::applyOnlineCalibrations(const QString& xml)
{
    return apply(xml, nullptr);
}

bool CalibrationsManager::apply(const QString& xml, const std::map<QString, Snapshot>* unchangedSince)
{
    QXmlStreamReader reader(xml);
    std::set<QString> skipped;
    // Calibrations this reply has set: a later element of it still applies.
    std::set<QString> applied;
    // Another root element applies nothing, yet the result is still true as long as the reader has
    // met no error.
    if (reader.readNextStartElement() && reader.name() == QLatin1String("calibrations")) {
        while (reader.readNextStartElement()) {
            if (reader.name() != QLatin1String("camera")) {
                // Skips the element with all its children; otherwise the next read would step into
                // it and take its children for entries of the list.
                reader.skipCurrentElement();
                continue;
            }
            OnlineCalibrationXml::Camera camera;
            // The attributes must be read before skipCurrentElement, which moves the reader on to
            // the element's end.
            const bool valid = OnlineCalibrationXml::read(reader.attributes(), camera);
            reader.skipCurrentElement();
            if (!valid) {
                logCalibrationLine("Invalid Camera Calibration XML. Skipping...");
                continue;
            }
            // The search goes on after a match, since several stored calibrations can share the
            // same camera and take the same values.
            for (const auto& entry : mCalibrations) {
                DozuViD::CameraCalibration& c = *entry.second;
                if (!OnlineCalibrationXml::matches(camera, c))
                    continue;
                // If two elements match one calibration, the first alters its values, and a
                // comparison for the second would see that as an outside edit. Names this reply
                // has already set therefore skip the test.
                if (unchangedSince && !applied.count(entry.first)) {
                    const auto was = unchangedSince->find(entry.first);
                    // A name the snapshot lacks was added after the request and is left alone like
                    // an edited one. A removed calibration is not in the map, so the loop never
                    // reaches it.
                    if (was == unchangedSince->end() || !(was->second == Snapshot::of(entry.second))) {
                        // The set lets the message appear once per calibration, however many
                        // elements match it.
                        if (skipped.insert(entry.first).second)
                            logCalibrationLine("Online Camera Calibration not applied to " + entry.first +
                                               ": it changed after the request.");
                        continue;
                    }
                }
                logCalibrationLine("Applying Online Camera Calibration to " + QString::fromStdString(c.getCameraModel()) +
                                   " " + QString::fromStdString(c.getLens()) + " (" + QString::number(c.getWidth()) +
                                   "x" + QString::number(c.getHeight()) + ")");
                OnlineCalibrationXml::apply(camera, c);
                applied.insert(entry.first);
            }
        }
    }
    // Tested after the loop because readNextStartElement returns false both at the end of the list
    // and at an error.
    if (reader.hasError()) {
        logCalibrationLine("Invalid XML. Skipping altogheter.");
        return false;
    }
    return true;
}
