/*
 * Sends calibrations over the network as separate messages and counts those still under way. Each
 * message object is a child of the manager and lives until its reply finishes; a time-out aborts
 * the reply, which makes it finish too, so both ends take the same path to deletion, where the
 * pending count drops.
 */
#include "Interface/ProjectSetup/Calibration/COCmanager.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QTimer>

#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "InterfaceCore/Calibration/OnlineCalibrationXml.h"
#include "InterfaceCore/NetworkMessageManager.h"
#include "InterfaceSettings/SettingsQt.h"

COCmanager::COCmanager(QObject* parent, VeskCore::Settings* settings) : QObject(parent), mSettings(settings) {}

COCmanager::~COCmanager() = default;

VeskCore::Settings* COCmanager::settings() const
{
    return mSettings;
}

QString COCmanager::cameraNamesHash(const QStringList& names)
{
    // The order of the names matters: "a", "b" hashes the text "ab", while "b", "a" hashes "ba".
    return QString::fromLatin1(QCryptographicHash::hash(names.join(QString()).toUtf8(), QCryptographicHash::Sha1).toHex());
}

int COCmanager::pushCalibrations(const std::vector<CalibrationPtr>& calibrations, const CameraNames& cameraNames,
                                 bool reliable)
{
    int sent = 0;
    // Null entries are skipped, and a calibration absent from cameraNames is still pushed, with
    // the hash of an empty list of names.
    for (const CalibrationPtr& calibration : calibrations)
        if (calibration &&
            pushCalibration(*calibration, cameraNamesHash(cameraNames.value(calibration.get())), reliable))
            ++sent;
    return sent;
}

bool COCmanager::pushCalibration(const DozuViD::CameraCalibration& calibration, const QString& hash, bool reliable)
{
    const VeskCore::Settings* store = settings();
    if (!store)
        return false;
    const CalibrationsManager::Exchange exchange = CalibrationsManager::Exchange::fromSettings(*store);
    if (exchange.endpoint.empty() || exchange.key.empty())
        return false;
    auto* messages = new NetworkMessageManager(this, exchange.endpoint);
    messages->setKey(exchange.key);
    messages->setSalt(exchange.salt);
    messages->setModulus(exchange.modulus);
    messages->setEnabled(true);
    messages->addField("cochash", hash.toStdString());
    messages->addField("cocdata", OnlineCalibrationXml::element(calibration, reliable).toStdString());
    QNetworkReply* reply = messages->sendMessage("pushCalibration");
    if (!reply) {
        // Without a reply no finished signal will come to delete the message, so it goes here,
        // before it is counted.
        delete messages;
        return false;
    }
    ++mPending;
    connect(messages, &QObject::destroyed, this, [this] { --mPending; });
    connect(reply, &QNetworkReply::finished, messages, &QObject::deleteLater);
    // The message is the timer's context, so the time-out lapses once the message has been
    // deleted.
    QTimer::singleShot(mTimeoutMs, messages, [reply] { reply->abort(); });
    return true;
}

