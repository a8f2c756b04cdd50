#pragma once
// The camera maker's SDK for remote shooting over USB. None on Linux: the
// null form reports it not installed. An installed form runs the shooting
// dialog and gives the pictures taken; it throws when the SDK cannot be
// used.
#include <QString>
#include <QStringList>

class QWidget;

class TetheredCamera {
public:
    virtual ~TetheredCamera();
    virtual bool isInstalled() const { return false; }
    // The SDK's folder; empty when not installed.
    virtual QString sdkFolder() const { return QString(); }
    // Runs the shooting dialog modally: the pictures taken when it was
    // accepted, else empty.
    virtual QStringList shoot(QWidget* /*parent*/) { return {}; }
};
