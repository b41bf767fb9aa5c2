#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The program's icon: the controller seen from above, its two jog wheels,
// and an arrow going down into it between them. Drawn afresh for each size,
// so that the small ones keep whole pixels for their edges.
juce::Image drawProgramIcon (int size);

// The square sizes Windows shows a program's icon at (lists, the taskbar,
// Alt+Tab, large icons), and that the Linux desktop takes too.
inline constexpr std::array<int, 5> kProgramIconSizes { 16, 24, 32, 48, 256 };
