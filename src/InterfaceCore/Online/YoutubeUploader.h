#pragma once
// Uploads a video file to the video service (its Data API version 3) in one
// multipart post carrying the title, description and tags, authorized by an
// OAuth access token sent as "Authorization: Bearer" (never in the address).
// The upload address is the setting YouTube/UploadUrl; an empty or unsafe
// address makes no request. The answer is read with a size limit and parsed
// strictly. upload blocks its thread in a local event loop.
#include <QObject>
#include <QString>
#include <QStringList>

class ApplicationContext;

class YoutubeUploader : public QObject {
    Q_OBJECT
public:
    explicit YoutubeUploader(ApplicationContext& context, QObject* parent = nullptr);

    // tags: split at every "," (empty pieces kept, nothing trimmed).
    bool setInfo(const QString& accessToken, const QString& title, const QString& description, const QString& tags);
    const QStringList& tags() const { return mTags; }
    // The metadata part's JSON text.
    QByteArray metadata() const;
    // The video identifier of an upload answer; empty, with the reason,
    // when there is none or it is not an identifier.
    static QString videoIdOfAnswer(const QByteArray& body, QString& error);
    // The new video's identifier; empty on any failure (error() says why).
    QString upload(const QString& videoFilePath);
    // Why the last upload failed; empty after a success.
    const QString& error() const { return mError; }

private:
    ApplicationContext& mContext;
    QString mTitle;
    QString mDescription;
    QStringList mTags;
    QString mAccessToken;
    int mProgressSteps = 0;
    QString mError;
};
