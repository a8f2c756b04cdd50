#pragma once
// The named calibrations of one task (a wizard page, a batch job): an
// ordered map from name to shared calibration, with signals for the views
// that list them, and the lookup of the calibration exchange.
//
// The lookup sends one request for every stored calibration (camera model,
// image size and lens, action "pullCalibration", keyed form) and applies the
// reply's "camera" elements to the calibrations they match. The reply's
// SHA-1 digest only checks its form: it travels with the reply, so the
// trust is HTTPS with certificate checks. A reply that arrives after a
// calibration was edited, replaced or removed leaves that calibration alone;
// only those stored and unchanged since the request take its values. With
// no endpoint or no key nothing is sent. GUI thread, or the thread that
// owns the manager.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "VeskCore/memory/Pointer0.h"

class NetworkMessageManager;
class QNetworkReply;

namespace DozuViD {
class CameraCalibration;
}
namespace VeskCore {
class Settings;
}

class CalibrationsManager : public QObject {
    Q_OBJECT
public:
    using CalibrationPtr = VeskCore::Pointer0<DozuViD::CameraCalibration>;

    // Where the exchange is: the message service's endpoint, key, salt and
    // modulus (settings group Network), and how long a reply may take.
    struct Exchange {
        std::string endpoint;
        std::string key;
        std::string salt;
        int modulus = 0;
        int timeoutMs = 30000;
        static Exchange fromSettings(const VeskCore::Settings& settings);
    };

    // How a lookup ended.
    enum class LookupResult {
        NotSent, // no endpoint or key, nothing to ask: no data
        Applied, // a valid reply, its elements applied
        NoData,  // the exchange knows none of them
        Error    // no reply in time, a network error or a malformed reply
    };

    explicit CalibrationsManager(QObject* parent = nullptr);
    ~CalibrationsManager() override;

    // Stores the calibration when the name is free (emits calibrationAdded
    // and calibrationsChanged); false and no change when it is taken or the
    // calibration is null.
    bool addCalibration(const QString& name, const CalibrationPtr& calibration);
    // Emits calibrationRemoved and calibrationsChanged; false when absent.
    bool removeCalibration(const QString& name);
    // Empties the map without a signal.
    void clear();

    CalibrationPtr calibration(const QString& name) const;
    bool contains(const QString& name) const;
    // In name order.
    std::vector<CalibrationPtr> calibrations() const;
    QStringList names() const;
    int size() const { return static_cast<int>(mCalibrations.size()); }

    // The text when free, else the first free of text + " 2", " 3", ...
    QString uniqueCalibrationName(const QString& text) const;

    // Tells the views that a stored calibration's values were edited in
    // place (emits calibrationsChanged).
    void notifyCalibrationEdited(const QString& name);

    void setExchange(const Exchange& exchange) { mExchange = exchange; }
    const Exchange& exchange() const { return mExchange; }

    // The request: per calibration in name order, model, width, height and
    // lens joined by "," and ended by "#", every blank removed.
    QString onlineRequestText() const;

    // Sends the request and waits for the reply, at most the exchange's
    // time-out (a local event loop), then applies it.
    LookupResult lookupOnline();
    // Sends the request and returns at once; the handler gets the result
    // when the reply is in and applied, or the time-out has passed. With
    // nothing sent the handler is called before this returns (false). A
    // new lookup drops the one still waiting (its handler is not called).
    bool lookupOnlineAsync(std::function<void(LookupResult)> handler);

    // Applies the "camera" elements of a "calibrations" list to every stored
    // calibration they match (later elements win); false for malformed XML
    // (what was applied stays).
    bool applyOnlineCalibrations(const QString& xml);

    // The reply's decoded text: "OK" @ any @ SHA-1 of part 3 @ XML applies
    // the XML; another text starting with "OK" is an error; anything else
    // is no data.
    LookupResult handleOnlineReply(const QString& text);

    // The message box text of a failed lookup.
    static QString lookupErrorMessage();

signals:
    void calibrationAdded(QString name);
    void calibrationRemoved(QString name);
    void calibrationsChanged();

private:
    struct Pending;
    struct Snapshot;
    std::map<QString, Snapshot> snapshot() const;
    // Applies to the calibrations that match; with a snapshot only to those
    // it holds unchanged.
    bool apply(const QString& xml, const std::map<QString, Snapshot>* unchangedSince);
    LookupResult handleReply(const QString& text, const std::map<QString, Snapshot>* unchangedSince);
    // The messages are made a child of owner; null when nothing was sent.
    QNetworkReply* sendRequest(QObject* owner, NetworkMessageManager*& messages);
    void finishPending(QNetworkReply* reply);
    void dropPending();
    static void logConnectionError();

    std::map<QString, CalibrationPtr> mCalibrations;
    Exchange mExchange;
    std::unique_ptr<Pending> mPending;
};
