#pragma once
// Publishes a model file on the model-sharing service (its version-3 data
// interface): one multipart post with the name, description and tags, then a
// background wait for the service's processing, after which the model's
// shading is set to shadeless. The user is told through the context's
// prompts after the upload and once the model is ready.
//
// Settings (group Sketchfab): APIkey (secret: kept in memory, never saved),
// ApiUrl and WebUrl, the service's API and public addresses; an empty or
// unsafe API address makes no request. Answers are read with a size limit
// and parsed strictly; a failed upload is reported, never success.
//
// upload blocks its calling thread in a local event loop; the processing
// wait runs on the global thread pool and ends with deleteLater. cancel may
// be called from any thread; the program's last window closing calls it.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QObject>
#include <QString>

class ApplicationContext;
class QNetworkAccessManager;

namespace VeskCore {
class ProgressBar;
}

class SketchfabUploader : public QObject {
    Q_OBJECT
public:
    explicit SketchfabUploader(ApplicationContext& context, QObject* parent = nullptr);
    ~SketchfabUploader() override;

    bool setModelInfo(const QString& name, const QString& description, const QString& tags);
    // True when the service answered with the model's identifier; the
    // processing wait has then started. The sending's ticks go to progress
    // (a display the caller holds) or, when null, the context's.
    bool upload(const QString& filePath, bool showMessages = true, VeskCore::ProgressBar* progress = nullptr);
    const QString& uid() const { return mUid; }
    // The model's public page; empty until an upload succeeded.
    QString pageUrl() const;

    // The processing wait's pause between polls and its limit (tests
    // shorten them).
    void setPollTiming(int intervalMs, int limitMs)
    {
        mPollIntervalMs = intervalMs;
        mPollLimitMs = limitMs;
    }
    // Whether uid may be used in the service's paths.
    static bool isValidUid(const QString& uid);
    // The uid of an upload answer (a JSON object); empty, with the reason,
    // when there is none or it is not a valid uid.
    static QString uidOfAnswer(const QByteArray& body, QString& error);

    // ---- Aliases: other names of operations above ----
    bool setInfo(const QString& name, const QString& description, const QString& tags)
    {
        return setModelInfo(name, description, tags);
    }
    // ---- end of aliases ----

public slots:
    void cancel();

signals:
    void aborted();
    // After every upload, from the thread that called upload.
    void uploadFinished(bool uploaded);
    // From the processing wait's thread, just before the uploader is
    // released.
    void processingFinished(bool processed);

private:
    void waitForProcessing(bool showMessages);
    bool pollUntilProcessed(QNetworkAccessManager& network);
    void setShadeless(QNetworkAccessManager& network);
    void showBox(const QString& richText) const;
    QString apiKey() const;

    ApplicationContext& mContext;
    QString mFilePath;
    QString mName;
    QString mDescription;
    QString mTags;
    QString mUid;
    int mProgressSteps = 0;
    int mPollIntervalMs = 2500;
    int mPollLimitMs = 600000;
    std::atomic<int> mCancelled{0};
    std::mutex mSleepMutex;
    std::condition_variable mSleep;
};
