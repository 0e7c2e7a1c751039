// Runs the tests inside a Qt application on the offscreen platform, so that the windows can
// be made, drawn and driven without a display.

#include "platform/widgets/palette_colours.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    InstallPaletteColours();
    return RUN_ALL_TESTS();
}
