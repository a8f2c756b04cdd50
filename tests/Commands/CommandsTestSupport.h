#pragma once
// The Qt application of the commands' tests, made once (offscreen).
#include <QCoreApplication>

#include "support/ThreadPoolDrain.h"

namespace CommandsTest {

inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "test_Commands";
    static char* argv[] = {name, nullptr};
    VeskTest::drainThreadPoolAfterEachTest();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

} // namespace CommandsTest
