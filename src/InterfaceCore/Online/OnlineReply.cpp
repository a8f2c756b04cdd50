/*
 * Builds the online clients' requests and turns a running reply into a plain result. A client
 * sends what request returns, passes the reply to wait, and gives the body to parseObject and
 * stringMember only if the result is ok. While wait runs its event loop, the caller's own
 * connections on the reply are served too, which is how stepUploadProgress gets its calls. No
 * state is kept between calls; the step counter belongs to the caller.
 */
#include "InterfaceCore/Online/OnlineReply.h"

#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "VeskCore/ProgressBar.h"

namespace {
constexpr int kStallTimeoutMs = 120000;
}

QNetworkRequest OnlineReply::request(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", QCoreApplication::applicationName().toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kStallTimeoutMs);
    return request;
}

OnlineReply::Answer OnlineReply::wait(QNetworkReply* reply, qint64 maxBytes)
{
    Answer answer;
    if (!reply) {
        answer.error = QStringLiteral("no request was made");
        return answer;
    }
    // The reply is released on each return path, through deleteLater because its signals are still
    // being handled in this thread's event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    bool tooLarge = false;
    auto readSome = [&] {
        // Aborting closes the reply and can emit further signals from inside this lambda, so the
        // flag is set before abort and both conditions stop a second read.
        if (tooLarge || !reply->isOpen())
            return;
        answer.body += reply->readAll();
        if (answer.body.size() > maxBytes) {
            tooLarge = true;
            answer.body.clear();
            reply->abort();
        }
    };
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, readSome);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so entering the loop for it
    // would never return.
    if (!reply->isFinished())
        loop.exec();
    // Takes the bytes that no readyRead call has fetched, including the whole body of a reply that
    // was finished on entry.
    readSome();

    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    // The size case comes first because the abort also leaves a network error, which would hide
    // the real reason. Without an HTTP status the value is 0 and fails the range check.
    if (tooLarge)
        answer.error = QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes);
    else if (reply->error() != QNetworkReply::NoError)
        answer.error = reply->errorString();
    else if (answer.status < 200 || answer.status > 299)
        answer.error = QStringLiteral("the server answered with status %1").arg(answer.status);
    else if (declared.isValid() && declared.toLongLong() != answer.body.size())
        answer.error = QStringLiteral("the answer is truncated");
    answer.ok = answer.error.isEmpty();
    if (!answer.ok && tooLarge)
        answer.body.clear();
    return answer;
}

bool OnlineReply::parseObject(const QByteArray& body, QJsonObject& object, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("the answer is not JSON (%1)").arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("the answer is not a JSON object");
        return false;
    }
    object = document.object();
    return true;
}

QString OnlineReply::stringMember(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : QString();
}

void OnlineReply::stepUploadProgress(VeskCore::ProgressBar& progress, qint64 sent, qint64 total, int& steps)
{
    // An unknown total is reported as -1, and 0 would divide by zero.
    if (total <= 0)
        return;
    const float percent = static_cast<float>(sent) * 100.0f / static_cast<float>(total);
    // One report may cover several percent: 505 of 1000 bytes is 50.5, so steps runs from 0 to 51;
    // a following 520 of 1000 adds one more.
    while (percent > static_cast<float>(steps) && steps < 100) {
        progress.update("Uploading");
        ++steps;
    }
}
