#pragma once
// Requests and answers of the online clients: one request shape (the
// application as user agent, no redirect to a less safe address, a stall
// time-out), a wait that reads the answer with a size limit, and strict JSON.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace VeskCore {
class ProgressBar;
}
class QNetworkReply;
class QNetworkRequest;
class QUrl;

class OnlineReply {
public:
    // The outcome of one request.
    struct Answer {
        bool ok = false;
        int status = 0;
        QByteArray body;
        // Why it failed; empty when ok.
        QString error;
    };

    // Largest JSON answer the clients read.
    static constexpr qint64 kMaxJsonAnswer = 1 << 20;

    static QNetworkRequest request(const QUrl& url);
    // Runs a local event loop until the reply has finished, then deletes
    // it. Fails for a network error, an HTTP status outside 200 to 299, a
    // body longer than maxBytes (the transfer is aborted as soon as it is)
    // or shorter than its Content-Length.
    static Answer wait(QNetworkReply* reply, qint64 maxBytes);
    // The whole text one JSON object; otherwise false with the reason.
    static bool parseObject(const QByteArray& body, QJsonObject& object, QString& error);
    // The member when it is a string, else empty.
    static QString stringMember(const QJsonObject& object, const char* name);
    // Steps the progress display once per whole percent of an upload sent
    // (at most 100 steps, counted in steps).
    static void stepUploadProgress(VeskCore::ProgressBar& progress, qint64 sent, qint64 total, int& steps);
};
