// The main window's own frame and the content size it leads to. The window
// draws this frame only until it switches to the native title bar; the
// switch keeps the window's size and hands the frame's pixels to the
// content, so the screens are laid out at the content size below. The
// off-screen renderer draws at that same size.
#pragma once

#include "main/MainComponent.h"

namespace mainwindow
{
constexpr int kOwnFrameThickness = 3;
constexpr int kContentWidth = MainComponent::kWidth + 2 * kOwnFrameThickness;
constexpr int kContentHeight = MainComponent::kHeight + 2 * kOwnFrameThickness;
} // namespace mainwindow
