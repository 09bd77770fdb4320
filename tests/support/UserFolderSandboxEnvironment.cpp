// Every test of this executable runs with the per-user folders in a temporary place, so that no
// test (nor a processor created by one) touches the real user's settings or presets.

#include "core/UserFolderSandbox.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class SandboxEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { sandbox = std::make_unique<fwtest::UserFolderSandbox>(); }
    void TearDown() override { sandbox.reset(); }

private:
    std::unique_ptr<fwtest::UserFolderSandbox> sandbox;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment);
} // namespace
