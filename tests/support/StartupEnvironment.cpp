// Linked into every test program: runs the start-up initializers once,
// after static initialisation, as the program's main does.
#include "VeskCore/ObjectSystems/InitTerm.h"

#include <gtest/gtest.h>

namespace {
class StartupEnvironment : public ::testing::Environment {
public:
    void SetUp() override { VeskCore::InitTerm::executeInitializers(); }
};
[[maybe_unused]] ::testing::Environment* const gStartup =
    ::testing::AddGlobalTestEnvironment(new StartupEnvironment);
} // namespace
