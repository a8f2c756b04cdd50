#pragma once
// The camera keys of the KeyBinding settings as a table from camera action
// to Qt key code, rebuilt whenever one of its nine settings changes. The
// free-look style asks it at every key event, so a rebinding acts at once.
#include <functional>

#include <QMap>
#include <QObject>

#include "Rendering/SettingsSubscriber.h"

namespace VeskCore {
class Settings;
}

class CameraKeyMapper : public QObject {
    Q_OBJECT
public:
    enum Action {
        MoveUp = 0,
        MoveDown = 1,
        MoveLeft = 2,
        MoveRight = 3,
        MoveBack = 4,
        Fast = 5,
        MoveForward = 6,
        KeyPoint = 7,
        Play = 8
    };

    // The application passes its store's change notification.
    using Subscriber = SettingsSubscriber;

    // Reads the table from the store (not owned, outlives the mapper) and
    // subscribes to its nine settings, when a subscriber is given.
    explicit CameraKeyMapper(const VeskCore::Settings& settings, const Subscriber& subscribe = Subscriber());
    ~CameraKeyMapper() override;

    // The Qt key bound to the action; 0 for a number outside 0 to 8.
    int key(int action) const { return mKeyMap.value(action, 0); }

    // The nine full settings keys of the table, in subscription order.
    static QStringList settingsKeys();

private:
    // Reads the nine bindings again (no validation: two actions may share a
    // key).
    void setKeyMapValues();

    const VeskCore::Settings& mSettings;
    QMap<int, int> mKeyMap;
};
