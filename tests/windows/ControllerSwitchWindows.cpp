// The controller of the checks with a controller on Windows: under Wine, the
// test bed's emulated controller, told through its control FIFO, which Wine
// opens as a file (the path given in Windows form, e.g. Z:\...). The real
// system has no switch for a controller: someone plugs it.
#include "ControllerSwitch.h"

#include "win32.h"

namespace conformance
{
namespace
{
class TestBedController final : public ControllerSwitch
{
public:
    explicit TestBedController (std::string path) : fifo (std::move (path)) {}

    bool unplug() override { return tell ("unplug\n"); }
    bool plug() override { return tell ("plug\n"); }

private:
    bool tell (const std::string& line)
    {
        HANDLE file = CreateFileA (fifo.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        const BOOL ok = WriteFile (file, line.data(), DWORD (line.size()), &written, nullptr);
        CloseHandle (file);
        return ok && written == line.size();
    }

    const std::string fifo;
};

bool underWine()
{
    HMODULE ntdll = GetModuleHandleA ("ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
}

struct Unanswerable
{
    const char* check;
    const char* why;
};

// What Wine's HID stack does not show of a controller.
const Unanswerable kUnanswerableUnderWine[] = {
    { kRevisionCheck, "Wine lists no USB\\VID_...&REV_ node for a HID device of its udev bus, so the library finds "
                      "no revision and reads 0" },
};
} // namespace

std::unique_ptr<ControllerSwitch> benchController()
{
    return nullptr;
}

std::unique_ptr<ControllerSwitch> testBedController (const std::string& fifo)
{
    return std::make_unique<TestBedController> (fifo);
}

std::string whyUnanswerable (const std::string& check)
{
    if (underWine())
        for (const auto& entry : kUnanswerableUnderWine)
            if (check == entry.check)
                return entry.why;
    return {};
}
} // namespace conformance
