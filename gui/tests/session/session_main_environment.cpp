// The GUI task monitor is installed for the whole program, as the graphical program installs it.
#include <gtest/gtest.h>

#include "session_test_support.h"

namespace {

::testing::Environment* const task_monitor_environment =
    ::testing::AddGlobalTestEnvironment(new Corvane::GUI::Testing::TaskMonitorEnvironment);

} // namespace
