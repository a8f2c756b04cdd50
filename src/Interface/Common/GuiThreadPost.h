#pragma once
// Hands calls from a job's worker to the GUI thread for one receiver while
// it lives: post() queues the call on the receiver's thread, and a call
// still queued when the receiver goes is dropped. Copies share the
// receiver; post() from any thread, construction on the GUI thread.
#include <functional>
#include <memory>

class QObject;

class GuiThreadPost {
public:
    explicit GuiThreadPost(QObject* receiver);

    void post(std::function<void()> call) const;

private:
    struct State;
    std::shared_ptr<State> mState;
};
