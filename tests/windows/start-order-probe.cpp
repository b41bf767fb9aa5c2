// Tells what of a program ran: a C++ constructor of a file-scope object and
// main each create a file of their name in the current folder. Built with
// the program's restriction of the DLL search, once as shipped and once
// looking SetDefaultDllDirectories up where it is not
// (without-dll-directories-under-wine.sh): without it, neither may run.
//
// Usage: start-order-probe   exit code 0 from main
#include <windows.h>

namespace
{
void leaveMarker (const char* name)
{
    const HANDLE file = CreateFileA (name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle (file);
}

struct ConstructorMarker
{
    ConstructorMarker() { leaveMarker ("constructor-ran"); }
};
const ConstructorMarker constructorMarker;
} // namespace

int main()
{
    leaveMarker ("main-ran");
    return 0;
}
