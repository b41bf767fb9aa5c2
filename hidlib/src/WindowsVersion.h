// Which Windows the library runs on, in the classes its driver queries use.
#pragma once

namespace hidbridge
{
enum WindowsClass
{
    windowsOlder = 0,             // Win32s, Windows 95, NT 4 and before
    windowsOther = 1,             // unknown, newer, or the version could not be read
    windows98SecondEdition = 2,
    windowsMe = 3,
    windows2000 = 4,              // the only class on which the MIDI driver must be installed too
    windowsXP = 5
};

WindowsClass classifyWindows();

// NT family with a major version of 5 or later: the audio association runs there.
bool windowsIsNt5OrLater();
} // namespace hidbridge
