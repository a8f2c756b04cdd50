#pragma once
// Asks the update service whether a newer version exists (the service
// decides; the program sends its own version), keeps the announced change
// log and installer size, fetches the installer from the address the
// service returns and checks its Ed25519 signature (the address plus
// ".sig") against the product's public key before it keeps the file, in a
// private folder, and again just before it starts it without a shell.
// Requests follow the message client's rule: HTTPS, or HTTP to a loopback
// host; with no endpoint nothing is sent. GUI thread only.
#include <functional>
#include <string>

#include <QByteArray>
#include <QObject>
#include <QString>

class NetworkMessageManager;
class QNetworkAccessManager;
class QNetworkReply;

class UpdateManager : public QObject {
    Q_OBJECT
public:
    enum UpdateManagerNetworkResponse { UpdateAvailable = 0, NoUpdate = 1, Failure = 2, FileWritten = 3 };
    Q_ENUM(UpdateManagerNetworkResponse)

    struct Deployment {
        // The message endpoint; empty: no request is made.
        std::string endpoint;
        // The Application/Language setting.
        std::string language;
        // The installers' Ed25519 public key, Base64 of 32 bytes; without
        // a valid key no installer is kept.
        std::string publicKey;
    };
    // Starts a program without a shell; false when it did not start.
    using Launcher = std::function<bool(const QString& program)>;

    UpdateManager(QObject* parent, const Deployment& deployment);
    ~UpdateManager() override;

    bool hasEndpoint() const { return !mDeployment.endpoint.empty(); }
    void checkVersion();
    void getInstaller();
    void abort();

    const QByteArray& changelog() const { return mChangelog; }
    // Logs a line when it is 0 (no size announced).
    int updateSize() const;
    const QString& installerPath() const { return mInstallerPath; }
    const QString& architecture() const { return mArchitecture; }

    // Checks the kept installer's signature again and starts it; false
    // when the file changed, is gone or did not start.
    bool launchInstaller() const;
    void setLauncher(Launcher launcher) { mLauncher = std::move(launcher); }

    // The percentage of size that received is, truncated (64-bit).
    static float progressPercent(qint64 received, int size);
    // The answer to "checkUpdates": UpdateAvailable with the size and log,
    // NoUpdate, or Failure for a malformed answer (too few fields, a size
    // that is not a positive decimal number).
    static UpdateManagerNetworkResponse parseCheckAnswer(const QByteArray& body, int& size, QByteArray& changelog);
    // Whether signature (64 bytes, raw or Base64) signs data under the key.
    static bool verifySignature(const QByteArray& data, const QByteArray& signature, const std::string& publicKey);

signals:
    void versionChecked(UpdateManager::UpdateManagerNetworkResponse response);
    void fileDownloaded(UpdateManager::UpdateManagerNetworkResponse response);
    void fileProgress(float percent);

private:
    void fillFields();
    void onCheckAnswer(QNetworkReply* reply);
    void onAddress(QNetworkReply* reply);
    void onInstaller(QNetworkReply* reply, const QString& address);
    void onSignature(QNetworkReply* reply);
    void onProgress(QNetworkReply* reply, qint64 received);
    void finishDownload(UpdateManagerNetworkResponse response);
    QNetworkReply* get(const QString& address);
    void removeKeptInstaller();

    Deployment mDeployment;
    NetworkMessageManager* mMessages;
    QNetworkAccessManager* mDownloads = nullptr;
    QString mArchitecture;
    QString mVersion;
    QString mProduct;
    bool mAborted = false;
    int mUpdateSize = 0;
    QByteArray mChangelog;
    QString mInstallerPath;
    QByteArray mInstallerData;
    QByteArray mSignature;
    QString mPrivateFolder;
    Launcher mLauncher;
    mutable bool mLaunched = false;
};
