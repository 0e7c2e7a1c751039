// Runs the tests inside the window's application on Qt's offscreen platform, so that the
// windows can be made, drawn and driven without a display.

#include "controls/application.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application::Initialize(argc, argv);
    const int status = RUN_ALL_TESTS();
    Application::Shutdown();
    return status;
}
