#pragma once
// Shares calibrations with the calibration exchange: one keyed
// "pushCalibration" message per calibration, with the fields "cochash" (the
// SHA-1, hexadecimal, of the names of the cameras that use it, joined
// without separator) and "cocdata" (the calibration as one "camera" element
// of the exchange, OnlineCalibrationXml). The endpoint and key are the
// settings' Network group, read at every push: without them nothing is
// sent. Replies are not waited for; each message is dropped when its reply
// is in or its time-out has passed. The application object owns it.
#include <vector>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class CameraCalibration;
}
namespace VeskCore {
class Settings;
}

class COCmanager : public QObject {
    Q_OBJECT
public:
    using CalibrationPtr = VeskCore::Pointer0<DozuViD::CameraCalibration>;
    using CameraNames = QMap<const DozuViD::CameraCalibration*, QStringList>;

    // The settings (not owned); without them nothing is looked up or sent.
    explicit COCmanager(QObject* parent = nullptr, VeskCore::Settings* settings = nullptr);
    ~COCmanager() override;

    // Pushes every calibration with the hash of its camera names, reliable
    // when its values are final (a calibration the user measured); the
    // number of messages sent.
    int pushCalibrations(const std::vector<CalibrationPtr>& calibrations, const CameraNames& cameraNames,
                         bool reliable);
    // False when nothing was sent.
    bool pushCalibration(const DozuViD::CameraCalibration& calibration, const QString& hash, bool reliable);

    // The SHA-1, in hexadecimal, of the names joined.
    static QString cameraNamesHash(const QStringList& names);

    void setTimeout(int milliseconds) { mTimeoutMs = milliseconds; }
    // Messages still waiting for their reply.
    int pendingMessages() const { return mPending; }

private:
    VeskCore::Settings* settings() const;

    VeskCore::Settings* mSettings;
    int mTimeoutMs = 30000;
    int mPending = 0;
};
