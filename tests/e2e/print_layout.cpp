// Prints where the controls of the main window stand, one "NAME LEFT TOP WIDTH HEIGHT" line
// per named control in pixels of the client area, as a window made on Qt's offscreen
// platform has them. The end-to-end test clicks the controls at these places.

#include "app/tform1.h"
#include "controls/application.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
#ifndef _WIN32
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    Application::Initialize(argc, argv);
    {
        const TForm1 window;
        std::printf("TForm1 0 0 %d %d\n", window.ClientWidth(), window.ClientHeight());
        for (const TControl *control : window.Controls()) {
            const TRect place = control->Bounds();
            std::printf("%s %d %d %d %d\n", control->Name().c_str(), place.left, place.top,
                        place.width, place.height);
        }
    }
    Application::Shutdown();
    return 0;
}
