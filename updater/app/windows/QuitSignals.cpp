// Windows: the end of the session arrives as WM_QUERYENDSESSION, which the
// framework already turns into the application's systemRequestedQuit.
#include "app/QuitSignals.h"

#include <utility>

QuitSignals::QuitSignals (std::function<void()> onQuitRequestToUse) : onQuitRequest (std::move (onQuitRequestToUse)) {}

QuitSignals::~QuitSignals() = default;
