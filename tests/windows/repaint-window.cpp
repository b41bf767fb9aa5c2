// Asks a window, found by its title, to paint itself again now.
//
// The framework hands its pending repaints to the system on each vertical
// blank of the screen, which it learns from DXGI's WaitForVBlank; Wine (8.0)
// does not implement that call, so under Wine a window repaints only when the
// system invalidates it. The smoke run uses this to stand in for the vertical
// blank before it takes a screenshot.
//
// Usage: repaint-window TITLE   exit code 0 when the window was found and repainted
#include <windows.h>

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    HWND window = FindWindowA (nullptr, argv[1]);
    if (window == nullptr)
        return 1;
    return RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW) ? 0 : 1;
}
