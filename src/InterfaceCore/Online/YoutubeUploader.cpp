/*
 * Posts a video with its metadata and returns the identifier the service gives it. setInfo must
 * come first, because upload refuses to start without an access token and takes the title,
 * description and tags from the members through metadata. The whole transfer happens inside
 * upload: the checks, the two-part post, the wait and the reading of the answer. A single reason
 * text carries any failure through these steps and ends up in error().
 */
#include "InterfaceCore/Online/YoutubeUploader.h"

#include <memory>

#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include "InterfaceCore/Online/OnlineEndpoint.h"
#include "InterfaceCore/Online/OnlineReply.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "Workspace/ApplicationContext.h"

YoutubeUploader::YoutubeUploader(ApplicationContext& context, QObject* parent) : QObject(parent), mContext(context) {}

bool YoutubeUploader::setInfo(const QString& accessToken, const QString& title, const QString& description,
                              const QString& tags)
{
    mAccessToken = accessToken;
    mTitle = title;
    mDescription = description;
    // The text "a, b,,c" gives "a", " b", "" and "c". An empty text still gives a list with one
    // empty tag, which metadata passes on.
    mTags = tags.split(',', Qt::KeepEmptyParts, Qt::CaseSensitive);
    return true;
}

QByteArray YoutubeUploader::metadata() const
{
    // Building the text through the JSON classes escapes quotes and line breaks in the title and
    // description.
    QJsonObject snippet;
    snippet.insert("title", mTitle);
    snippet.insert("description", mDescription);
    snippet.insert("tags", QJsonArray::fromStringList(mTags));
    QJsonObject root;
    root.insert("snippet", snippet);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}


QString YoutubeUploader::videoIdOfAnswer(const QByteArray& body, QString& error)
{
    // Tested separately so that the log names an empty answer rather than a parse error.
    if (body.isEmpty()) {
        error = QStringLiteral("the answer is empty");
        return QString();
    }
    QJsonObject object;
    if (!OnlineReply::parseObject(body, object, error))
        return QString();
    // A missing or non-string id arrives here as empty text and fails the minimum length of one,
    // so it gets the same reason as a malformed one.
    static const QRegularExpression videoId(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString id = OnlineReply::stringMember(object, "id");
    if (!videoId.match(id).hasMatch()) {
        error = QStringLiteral("the answer names no video");
        return QString();
    }
    return id;
}

QString YoutubeUploader::upload(const QString& videoFilePath)
{
    VeskCore::logLine("Starting upload to Youtube...");
    VeskCore::ProgressScope shown(mContext.progress(), "Uploading to youtube");
    VeskCore::ProgressBar& progress = shown.progress();

    const OnlineEndpoint endpoint = OnlineEndpoint::fromSettings(mContext.settings(), "YouTube", "UploadUrl");
    auto video = std::make_unique<QFile>(videoFilePath);
    QString failure;
    // Checked in this order, the file is opened only when the address is usable and a token is
    // present.
    if (!endpoint.isUsable())
        failure = endpoint.problem("YouTube upload");
    else if (mAccessToken.isEmpty())
        failure = QStringLiteral("not signed in");
    else if (!video->open(QIODevice::ReadOnly))
        failure = QStringLiteral("cannot open ") + videoFilePath;

    QString id;
    if (failure.isEmpty()) {
        QNetworkAccessManager network;
        // The query's part names the one member, snippet, that metadata puts into its root object;
        // the two have to change together.
        QNetworkRequest request = OnlineReply::request(endpoint.url("/upload/youtube/v3/videos", "part=snippet"));
        request.setRawHeader("Authorization", "Bearer " + mAccessToken.toUtf8());

        auto* multipart = new QHttpMultiPart(QHttpMultiPart::MixedType);
        QHttpPart meta;
        meta.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=UTF-8");
        meta.setBody(metadata());
        multipart->append(meta);
        QHttpPart videoPart;
        videoPart.setHeader(QNetworkRequest::ContentTypeHeader, "video/*");
        videoPart.setRawHeader("Content-Disposition", "Slug");
        videoPart.setBodyDevice(video.get());
        // The part refers to the open file without owning it, so the file is handed to the
        // multipart, which the reply takes over after the post. Deleting the reply then closes the
        // file.
        video.release()->setParent(multipart);
        multipart->append(videoPart);

        QNetworkReply* reply = network.post(request, multipart);
        multipart->setParent(reply);
        // The reply reports its progress from the event loop, which first runs inside wait, so
        // setting up the display, the counter and the connection after the post loses no report.
        progress.resetTicks(100, "Uploading");
        mProgressSteps = 0;
        connect(reply, &QNetworkReply::uploadProgress, reply,
                [this](qint64 sent, qint64 total) {
                    OnlineReply::stepUploadProgress(mContext.progress(), sent, total, mProgressSteps);
                });
        const OnlineReply::Answer answer = OnlineReply::wait(reply, OnlineReply::kMaxJsonAnswer);
        progress.resetTicks(0, "Finalizing");

        // A success status is not enough: an answer without a valid identifier fills the reason
        // and leaves id empty.
        if (!answer.ok)
            failure = answer.error;
        else
            id = videoIdOfAnswer(answer.body, failure);
    }
    if (!failure.isEmpty())
        VeskCore::logLine(("Could not upload video to YouTube: " + failure).toStdString());
    // Assigned on every call, so a success clears the reason of an earlier failure.
    mError = failure;
    return id;
}
