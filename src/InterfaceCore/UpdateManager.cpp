/*
 * Asks a message service about a newer version, downloads the installer with its signature, and
 * starts it. Each step is driven by the reply to the one before: checkVersion ends in
 * versionChecked, while getInstaller goes through onAddress, onInstaller and onSignature to
 * fileDownloaded. A check that found an update must come first, because onProgress measures
 * transfers against the size it announced. launchInstaller then works from the file and signature
 * that were kept.
 */
#include "InterfaceCore/UpdateManager.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSysInfo>
#include <QUrl>

#include <sodium.h>

#include "InterfaceCore/NetworkMessageManager.h"
#include "VeskCore/Logger.h"

namespace {

constexpr const char* kInstallerName = "CorvaneAutoUpdate.exe";
// Answers of the message service are short texts.
constexpr qint64 kMaxAnswerBytes = 1 << 20;

QString architectureName()
{
    const QString cpu = QSysInfo::currentCpuArchitecture();
    return cpu == "x86_64" || cpu == "ia64" ? QStringLiteral("x64") : QStringLiteral("x86");
}

// The path is passed as the program with an empty argument list, so spaces in it are not taken as
// separators.
bool startDetached(const QString& program) { return QProcess::startDetached(program, QStringList()); }

} // namespace

UpdateManager::UpdateManager(QObject* parent, const Deployment& deployment)
    : QObject(parent), mDeployment(deployment), mMessages(new NetworkMessageManager(this, deployment.endpoint)),
      mArchitecture(architectureName()), mVersion(QCoreApplication::applicationVersion()),
      mProduct(QCoreApplication::applicationName()), mLauncher(startDetached)
{
}

UpdateManager::~UpdateManager()
{
    // A started installer may still be reading its file.
    if (!mLaunched)
        removeKeptInstaller();
}

int UpdateManager::updateSize() const
{
    // The size is 0 until a check has found an update, so calling this earlier logs the message.
    if (mUpdateSize == 0)
        VeskCore::logLine("Update file Size is 0 byte, this should never happen");
    return mUpdateSize;
}

float UpdateManager::progressPercent(qint64 received, int size)
{
    if (size <= 0)
        return 0.0f;
    // The division is in whole numbers, so the result is a full percent: 333 of 1000 bytes give
    // 33. The product is formed in 64 bits, where a hundred times an int size still fits.
    return static_cast<float>(received * 100 / static_cast<qint64>(size));
}

UpdateManager::UpdateManagerNetworkResponse UpdateManager::parseCheckAnswer(const QByteArray& body, int& size,
                                                                            QByteArray& changelog)
{
    // An answer has the form "NEW_UPDATE|size|changelog": "NEW_UPDATE|2048|Fixes" gives 2048 and
    // "Fixes". Both outputs are cleared first, so they are 0 and empty unless an update is
    // reported.
    size = 0;
    changelog.clear();
    if (!body.startsWith("NEW_UPDATE"))
        return NoUpdate;
    const QList<QByteArray> parts = body.split('|');
    // The first part is compared in full because the prefix test above also lets "NEW_UPDATES"
    // through. Splitting cuts at each "|", so the changelog ends at the first one it contains.
    if (parts.size() < 3 || parts[0] != "NEW_UPDATE")
        return Failure;
    bool ok = false;
    const int announced = parts[1].toInt(&ok, 10);
    // Size 0 has to be refused, since elsewhere it means that no update is known.
    if (!ok || announced <= 0)
        return Failure;
    size = announced;
    changelog = parts[2];
    return UpdateAvailable;
}

bool UpdateManager::verifySignature(const QByteArray& data, const QByteArray& signature, const std::string& publicKey)
{
    // Repeated calls are fine: a library that is already set up answers 1, and only a negative
    // value is a failure.
    if (sodium_init() < 0)
        return false;
    const auto key = QByteArray::fromBase64Encoding(QByteArray::fromStdString(publicKey).trimmed(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!key || (*key).size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    QByteArray raw = signature;
    // A signature of the exact raw length is used as it is. Only the Base64 form is trimmed,
    // because a raw signature may begin or end with bytes that look like white space.
    if (raw.size() != crypto_sign_BYTES) {
        const auto decoded = QByteArray::fromBase64Encoding(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || (*decoded).size() != crypto_sign_BYTES)
            return false;
        raw = *decoded;
    }
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(raw.constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char*>((*key).constData())) == 0;
}

void UpdateManager::fillFields()
{
    mMessages->setEnabled(false);
    // The payload is emptied first, so fields from an earlier request are not sent again.
    mMessages->clearPayload();
    mMessages->addField("architecture", mArchitecture.toStdString());
    mMessages->addField("product", mProduct.toStdString());
    mMessages->addField("ver", mVersion.toStdString());
    mMessages->addField("language", mDeployment.language);
}

void UpdateManager::checkVersion()
{
    // The last result is dropped before asking, so a check that fails does not leave an old size
    // behind.
    mChangelog.clear();
    mUpdateSize = 0;
    fillFields();
    QNetworkReply* reply = mMessages->sendMessage("checkUpdates");
    if (!reply) {
        // Nothing was sent (no endpoint, or one the rule refuses): the
        // result still arrives as a signal, after the caller returns.
        QMetaObject::invokeMethod(this, [this] { emit versionChecked(Failure); }, Qt::QueuedConnection);
        return;
    }
    // With this as the context object, Qt drops the connection when the manager is destroyed, and
    // the lambda cannot run on a dead object.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onCheckAnswer(reply); });
}

void UpdateManager::onCheckAnswer(QNetworkReply* reply)
{
    // The reply is still emitting its signal, so it is released later from the event loop and can
    // be read until then.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        emit versionChecked(Failure);
        return;
    }
    // Reading one byte more than allowed tells an answer of exactly the limit from a longer one.
    const QByteArray body = reply->read(kMaxAnswerBytes + 1);
    if (body.size() > kMaxAnswerBytes) {
        emit versionChecked(Failure);
        return;
    }
    const UpdateManagerNetworkResponse response = parseCheckAnswer(body, mUpdateSize, mChangelog);
    emit versionChecked(response);
}

void UpdateManager::getInstaller()
{
    // Everything from an earlier download is reset, including the abort flag, which would
    // otherwise stop this one at once. The old folder is removed before the new installer gets its
    // own.
    mAborted = false;
    mInstallerData.clear();
    mSignature.clear();
    removeKeptInstaller();
    mInstallerPath.clear();
    mLaunched = false;
    fillFields();
    QNetworkReply* reply = mMessages->sendMessage("getInstaller");
    if (!reply) {
        QMetaObject::invokeMethod(this, [this] { emit fileDownloaded(Failure); }, Qt::QueuedConnection);
        return;
    }
    // The short reply with the address is held to the same size limit as the installer itself.
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64) { onProgress(reply, received); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onAddress(reply); });
}

void UpdateManager::onProgress(QNetworkReply* reply, qint64 received)
{
    // A transfer larger than announced is not the installer.
    if (mUpdateSize != 0 && !mAborted && received <= static_cast<qint64>(mUpdateSize)) {
        emit fileProgress(progressPercent(received, mUpdateSize));
        return;
    }
    reply->abort();
}

QNetworkReply* UpdateManager::get(const QString& address)
{
    // Created on first use and owned by this object; the installer and its signature share it.
    if (!mDownloads)
        mDownloads = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("User-Agent", QCoreApplication::applicationName().toUtf8());
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return mDownloads->get(request);
}

void UpdateManager::onAddress(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        finishDownload(Failure);
        return;
    }
    const QString address = QString::fromUtf8(reply->read(kMaxAnswerBytes)).trimmed();
    // The address comes from the service's answer, so it has to pass the endpoint rule before
    // anything is requested from it.
    if (!NetworkMessageManager::isAllowedEndpoint(address)) {
        VeskCore::logLine("Update not downloaded: the installer address must be an https address.");
        finishDownload(Failure);
        return;
    }
    QNetworkReply* download = get(address);
    connect(download, &QNetworkReply::downloadProgress, this,
            [this, download](qint64 received, qint64) { onProgress(download, received); });
    connect(download, &QNetworkReply::finished, this, [this, download, address] { onInstaller(download, address); });
}

void UpdateManager::onInstaller(QNetworkReply* reply, const QString& address)
{
    reply->deleteLater();
    // After redirects url() is the address that really delivered the data, so the rule is applied
    // to it as well.
    if (reply->error() != QNetworkReply::NoError || mAborted ||
        !NetworkMessageManager::isAllowedEndpoint(reply->url().toString())) {
        finishDownload(Failure);
        return;
    }
    mInstallerData = reply->readAll();
    if (mInstallerData.isEmpty()) {
        finishDownload(Failure);
        return;
    }
    // The signature is expected beside the installer, under the announced address with ".sig"
    // added.
    QNetworkReply* signature = get(address + ".sig");
    connect(signature, &QNetworkReply::finished, this, [this, signature] { onSignature(signature); });
}

void UpdateManager::onSignature(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || mAborted) {
        finishDownload(Failure);
        return;
    }
    mSignature = reply->read(kMaxAnswerBytes);
    // Checked in memory before anything is written to disk. mSignature is kept because
    // launchInstaller checks the file against it again.
    if (!verifySignature(mInstallerData, mSignature, mDeployment.publicKey)) {
        VeskCore::logLine("Update not installed: the installer's signature does not match the product's key.");
        finishDownload(Failure);
        return;
    }
    // A folder of our own (mode 0700) under the temporary folder, so no other
    // user can place or change the file that will run.
    QByteArray pattern = QDir(QDir::tempPath()).absoluteFilePath("vesk-update-XXXXXX").toLocal8Bit();
    // mkdtemp replaces the X characters in the buffer itself, which is why the folder's name is
    // read back from pattern afterwards.
    if (!mkdtemp(pattern.data())) {
        finishDownload(Failure);
        return;
    }
    mPrivateFolder = QString::fromLocal8Bit(pattern);
    mInstallerPath = QDir(mPrivateFolder).absoluteFilePath(kInstallerName);
    QFile file(mInstallerPath);
    // The steps run in order and the first failure ends them; a short write counts as one. The
    // owner's execute right is given only after all bytes are flushed.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(mInstallerData) == mInstallerData.size() && file.flush() &&
                         file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    file.close();
    if (!written) {
        // Only the file goes now; its folder stays noted in mPrivateFolder and is removed by
        // removeKeptInstaller.
        QFile::remove(mInstallerPath);
        finishDownload(Failure);
        return;
    }
    finishDownload(FileWritten);
}

void UpdateManager::finishDownload(UpdateManagerNetworkResponse response)
{
    // The file holds the bytes now (and the start checks the file itself).
    mInstallerData.clear();
    // Emitted last, so a receiver may start the installer from its slot.
    emit fileDownloaded(response);
}

void UpdateManager::abort()
{
    mMessages->disconnectAll();
    // An installer transfer under way stops at its next progress signal, and onInstaller and
    // onSignature turn the flag into a Failure.
    mAborted = true;
}

bool UpdateManager::launchInstaller() const
{
    // Returns false without a kept file, when its bytes no longer match the signature, or when the
    // launcher fails. The whole file is read back, since it may have lain on disk for some time.
    QFile file(mInstallerPath);
    if (mInstallerPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    if (!verifySignature(file.readAll(), mSignature, mDeployment.publicKey)) {
        VeskCore::logLine("Update not started: the installer changed after it was checked.");
        return false;
    }
    file.close();
    // Remembering the start keeps the destructor from deleting the file while the installer may
    // still need it.
    mLaunched = mLauncher && mLauncher(mInstallerPath);
    return mLaunched;
}

void UpdateManager::removeKeptInstaller()
{
    // The test is essential: a QDir with an empty path means the current directory, which the
    // recursive removal would then delete. Clearing the path afterwards makes a second call do
    // nothing.
    if (mPrivateFolder.isEmpty())
        return;
    QDir(mPrivateFolder).removeRecursively();
    mPrivateFolder.clear();
}
