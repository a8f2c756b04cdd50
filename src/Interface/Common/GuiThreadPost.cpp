#include "Interface/Common/GuiThreadPost.h"

#include <mutex>

#include <QObject>

struct GuiThreadPost::State {
    std::mutex mutex;
    QObject* receiver;
};

GuiThreadPost::GuiThreadPost(QObject* receiver) : mState(std::make_shared<State>())
{
    mState->receiver = receiver;
    const std::shared_ptr<State> state = mState;
    // The receiver's own posted events go with it; from then on nothing is
    // posted to it.
    QObject::connect(
        receiver, &QObject::destroyed, receiver,
        [state] {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->receiver = nullptr;
        },
        Qt::DirectConnection);
}

void GuiThreadPost::post(std::function<void()> call) const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (mState->receiver)
        QMetaObject::invokeMethod(mState->receiver, std::move(call), Qt::QueuedConnection);
}
