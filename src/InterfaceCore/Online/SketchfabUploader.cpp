/*
 * Sends a model file and follows it until the service has processed it. upload checks the
 * settings, posts the form and stores the uid from the answer; only then does it start
 * waitForProcessing on the thread pool, which polls by that uid and finally changes the shading.
 * Both phases create their own network manager on the thread they run on and share the uid and the
 * cancel flag. setModelInfo and setPollTiming belong before upload, since the values are read
 * without a lock. After a successful upload the object deletes itself when the wait ends.
 */
#include "InterfaceCore/Online/SketchfabUploader.h"

#include <chrono>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

#include "InterfaceCore/Online/OnlineEndpoint.h"
#include "InterfaceCore/Online/OnlineReply.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

OnlineEndpoint apiEndpoint(const ApplicationContext& context)
{
    return OnlineEndpoint::fromSettings(context.settings(), "Sketchfab", "ApiUrl");
}

QHttpPart textPart(const QByteArray& name, const QString& text)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
    part.setBody(text.toLatin1());
    return part;
}

// The form's file name: the file's name without folders, quotes and line
// breaks, after "./".
QByteArray formFileName(const QString& filePath)
{
    // A quote would end the quoted file name in the part's header and a line break would end the
    // header line, so my"car.zip is sent as ./my_car.zip.
    QByteArray name = QFileInfo(filePath).fileName().toUtf8();
    name.replace('"', '_').replace('\r', '_').replace('\n', '_');
    return "./" + name;
}

// The model page's link; nothing without a page.
QString link(const QString& page, const QString& caption)
{
    return page.isEmpty() ? QString() : "<a style='color:#f00' href='" + page.toHtmlEscaped() + "'>" + caption + "</a>";
}

// An answer as a log line shows it: at most its first 2000 characters.
QString logged(const QByteArray& body)
{
    constexpr int kMax = 2000;
    // The cut is made in bytes before decoding, so text outside ASCII shows fewer characters than
    // the limit.
    const QString text = QString::fromUtf8(body.left(kMax));
    return body.size() > kMax ? text + "..." : text;
}

} // namespace

SketchfabUploader::SketchfabUploader(ApplicationContext& context, QObject* parent) : QObject(parent), mContext(context)
{
    // The program's last window closed: the upload and its processing wait
    // stop, before the context they read goes.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::lastWindowClosed, this, &SketchfabUploader::cancel);
}

SketchfabUploader::~SketchfabUploader() = default;

bool SketchfabUploader::setModelInfo(const QString& name, const QString& description, const QString& tags)
{
    mName = name;
    mDescription = description;
    mTags = tags;
    return true;
}

bool SketchfabUploader::isValidUid(const QString& uid)
{
    // The uid is joined into request paths and the page link as it stands, so slashes, dots and
    // question marks are refused.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{1,64}$"));
    return pattern.match(uid).hasMatch();
}

QString SketchfabUploader::uidOfAnswer(const QByteArray& body, QString& error)
{
    QJsonObject object;
    QString parseError;
    if (!OnlineReply::parseObject(body, object, parseError)) {
        error = parseError + ": " + logged(body);
        return QString();
    }
    // A missing uid and one that is not a string both come back empty, and the pattern needs at
    // least one character, so one check covers them all.
    const QString uid = OnlineReply::stringMember(object, "uid");
    if (!isValidUid(uid)) {
        error = logged(body);
        return QString();
    }
    return uid;
}

QString SketchfabUploader::pageUrl() const
{
    const OnlineEndpoint web = OnlineEndpoint::fromSettings(mContext.settings(), "Sketchfab", "WebUrl");
    // An empty result makes link return nothing, so the user's message simply appears without a
    // link when the public address is not usable.
    if (mUid.isEmpty() || !web.isUsable())
        return QString();
    return web.url("/models/" + mUid).toString();
}

QString SketchfabUploader::apiKey() const
{
    const VeskCore::Settings* settings = mContext.settings();
    if (!settings || !settings->contains("Sketchfab", "APIkey"))
        return QString();
    return QString::fromStdString(settings->getString("Sketchfab", "APIkey"));
}

void SketchfabUploader::cancel()
{
    // The flag must be set before the notification, or the woken wait would see it unset and sleep
    // on. It is never cleared, so an uploader once cancelled stays cancelled.
    mCancelled.store(1);
    {
        // Taking the lock, even with nothing to do under it, closes a gap: a poll that has just
        // tested the flag but is not yet asleep holds the mutex. Once it is ours, that poll either
        // has seen the flag or is sleeping and receives the notification.
        std::lock_guard<std::mutex> lock(mSleepMutex);
    }
    mSleep.notify_all();
    // Each running reply is connected to this signal. From another thread the abort is queued to
    // the reply's own thread and carried out by the event loop in OnlineReply::wait.
    emit aborted();
}


bool SketchfabUploader::upload(const QString& filePath, bool showMessages, VeskCore::ProgressBar* progress)
{
    VeskCore::logLine("Starting upload to sketchfab...");
    mFilePath = filePath;
    // Forgets an earlier upload, so that pageUrl is empty if this one fails.
    mUid.clear();

    QString failure;
    const OnlineEndpoint api = apiEndpoint(mContext);
    const QString key = apiKey();
    auto file = std::make_unique<QFile>(filePath);
    // The first failing check supplies the reason and skips the rest, so the file is opened only
    // once the address and key have passed. Control characters are refused because the key goes
    // into a header line, which a line break would split.
    if (!api.isUsable())
        failure = api.problem("Sketchfab");
    else if (key.isEmpty())
        failure = QStringLiteral("the API key is not set.");
    else if (key.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]"))))
        failure = QStringLiteral("the API key holds control characters.");
    else if (!file->open(QIODevice::ReadOnly))
        failure = QStringLiteral("cannot open ") + filePath;

    if (failure.isEmpty()) {
        QNetworkAccessManager network;
        QNetworkRequest request = OnlineReply::request(api.url("/v3/models"));
        request.setRawHeader("Authorization", "Token " + key.toUtf8());

        auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        multipart->append(textPart("source", QCoreApplication::applicationName().replace(' ', '-')));
        multipart->append(textPart("name", mName));
        multipart->append(textPart("description", mDescription));
        multipart->append(textPart("tags", mTags));
        QHttpPart filePart;
        filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                           "form-data; name=\"modelFile\"; filename=\"" + formFileName(filePath) + "\"");
        filePart.setBodyDevice(file.get());
        // The part keeps only a pointer to the file, which must stay open while the body is sent.
        // The file therefore belongs to the multipart and the multipart, below, to the reply, so
        // all three go together.
        file.release()->setParent(multipart);
        multipart->append(filePart);

        VeskCore::ProgressBar& shown = progress ? *progress : mContext.progress();
        shown.resetTicks(100, "Uploading");
        mProgressSteps = 0;
        QNetworkReply* reply = network.post(request, multipart);
        multipart->setParent(reply);
        connect(this, &SketchfabUploader::aborted, reply, &QNetworkReply::abort);
        // With the reply as context object the lambda runs on the reply's thread and is
        // disconnected along with it, so the display reference is not used after the transfer.
        connect(reply, &QNetworkReply::uploadProgress, reply,
                [this, &shown](qint64 sent, qint64 total) {
                    OnlineReply::stepUploadProgress(shown, sent, total, mProgressSteps);
                });
        // A cancel that came before the connection above emitted its signal with no reply
        // listening; the flag still shows it. The aborted reply then goes through wait like any
        // other failure.
        if (mCancelled.load())
            reply->abort();
        const OnlineReply::Answer answer = OnlineReply::wait(reply, OnlineReply::kMaxJsonAnswer);
        shown.resetTicks(0, "Finalizing");

        if (!answer.ok)
            failure = answer.error;
        else
            mUid = uidOfAnswer(answer.body, failure);
    }

    // The reason text alone decides: an accepted request whose answer has no valid uid also fills
    // it and counts as a failure.
    const bool uploaded = failure.isEmpty();
    if (uploaded) {
        VeskCore::logLine(("Successfully uploaded model: " + mUid + " - waiting for sketchfab to process it...")
                              .toStdString());
    } else {
        VeskCore::logLine(("Could not upload model: " + failure).toStdString());
    }
    if (showMessages) {
        showBox(uploaded ? tr("Upload to sketchfab completed successfully!<br/><br/>Sketchfab will now process your "
                              "model. You may resume your work in %1 and we will notify you as soon as it is "
                              "ready!<br /><br />")
                                   .arg(QCoreApplication::applicationName().toHtmlEscaped()) +
                               link(pageUrl(), tr("Click here to view on sketchfab"))
                         : tr("Failed to upload to sketchfab."));
    }
    // Receivers connected directly run before the processing wait exists. On success that wait
    // then takes over the object's lifetime; after a failure no wait starts and the object stays
    // with its creator.
    emit uploadFinished(uploaded);
    if (uploaded)
        QThreadPool::globalInstance()->start([this, showMessages] { waitForProcessing(showMessages); });
    return uploaded;
}

void SketchfabUploader::showBox(const QString& richText) const
{
    mContext.promptLater(
        [richText](UserPrompts& prompts) { prompts.showBox(UserPrompts::Box::Information, richText); });
}

bool SketchfabUploader::pollUntilProcessed(QNetworkAccessManager& network)
{
    const OnlineEndpoint api = apiEndpoint(mContext);
    // Only the pauses are counted, not the time the requests take. With the default 2500 ms and
    // 600000 ms that makes at most 240 polls, the first after one full pause.
    for (int n = 0, elapsed = 0; elapsed < mPollLimitMs; ++n) {
        {
            std::unique_lock<std::mutex> lock(mSleepMutex);
            // The condition ends the pause at once on a cancel, even one made before the wait
            // began, and ignores wake-ups without a cause.
            mSleep.wait_for(lock, std::chrono::milliseconds(mPollIntervalMs),
                            [this] { return mCancelled.load() != 0; });
        }
        elapsed += mPollIntervalMs;
        if (mCancelled.load() || !api.isUsable())
            return false;
        // Each poll must see the current state: the connection is new, the tick number makes every
        // address different, and the attributes below bypass the local cache for loading and
        // saving.
        network.clearConnectionCache();
        QNetworkRequest request = OnlineReply::request(api.url("/v3/models/" + mUid, "tick=" + QString::number(n)));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        QNetworkReply* reply = network.get(request);
        connect(this, &SketchfabUploader::aborted, reply, &QNetworkReply::abort);
        const OnlineReply::Answer answer = OnlineReply::wait(reply, OnlineReply::kMaxJsonAnswer);
        QJsonObject object;
        QString error = answer.error;
        // Parsing serves only to fill the error text for a malformed answer; the state itself is
        // searched for in the raw body below.
        if (answer.ok)
            OnlineReply::parseObject(answer.body, object, error);
        // One failed request or unreadable answer ends the wait; there is no second try.
        if (!error.isEmpty()) {
            VeskCore::logLine(("Could not verify successful upload " + mUid + ". Please check manually. " + error)
                                  .toStdString());
            return false;
        }
        // Any other state, a failed one included, leads to the next poll until the limit is
        // reached.
        if (answer.body.contains("\"processing\":\"SUCCEEDED\"") ||
            answer.body.contains("\"processing\":\"SUCCESSED\""))
            return true;
    }
    return false;
}

void SketchfabUploader::setShadeless(QNetworkAccessManager& network)
{
    QNetworkRequest request = OnlineReply::request(apiEndpoint(mContext).url("/v3/models/" + mUid + "/options"));
    request.setRawHeader("Authorization", "Token " + apiKey().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QJsonObject options;
    options.insert("shading", "shadeless");
    QNetworkReply* reply =
        network.sendCustomRequest(request, "PATCH", QJsonDocument(options).toJson(QJsonDocument::Compact));
    connect(this, &SketchfabUploader::aborted, reply, &QNetworkReply::abort);
    const OnlineReply::Answer answer = OnlineReply::wait(reply, OnlineReply::kMaxJsonAnswer);
    // A failure here is only logged, so the model still counts as processed and the user is still
    // told that it is ready.
    if (!answer.ok)
        VeskCore::logLine(("Error while setting shading" + answer.error + " " + logged(answer.body)).toStdString());
}

void SketchfabUploader::waitForProcessing(bool showMessages)
{
    bool processed = false;
    {
        // A network manager has to be used on the thread that created it, so the pool thread makes
        // its own. The block destroys it before the results are reported.
        QNetworkAccessManager network;
        processed = pollUntilProcessed(network);
        if (processed)
            setShadeless(network);
    }
    const QString page = pageUrl();
    if (processed) {
        VeskCore::logLine(("Sketchfab processing " + mUid + " completed!").toStdString());
        if (showMessages)
            showBox(tr("Your model is now ready on sketchfab!<br/><br/>") +
                    link(page, tr("Click here to view your model")));
    } else {
        // Reached after a cancel or a failed poll as well as at the time limit.
        VeskCore::logLine(("Sketchfab processing " + mUid + " timed out. Please check manually " + page).toStdString());
    }
    // Emitted while the object still exists, so directly connected receivers can read uid and
    // pageUrl. The deletion itself is left to the thread the uploader belongs to, not this pool
    // thread.
    emit processingFinished(processed);
    deleteLater();
}
