// Compiled into every program that uses the stand-in, as a Windows
// program's C runtime start-up code is: returning from main or calling
// exit ends the process as ExitProcess does, so the libraries' entry points
// hear that the process is ending. Registered from the program's own
// constructor, the exit handler runs before the libraries' detaches.
#include "standin/dllentry.h"

namespace
{
__attribute__ ((constructor)) void endTheProcessOnExit()
{
    StandinEndProcessOnExit();
}
} // namespace
