#include "device/MessagePumpBridge.h"

#include "win32.h"

#include <juce_events/juce_events.h>

MessagePumpBridge::MessagePumpBridge() { StandinSetWakeHook (&MessagePumpBridge::wake, nullptr); }

MessagePumpBridge::~MessagePumpBridge() { StandinSetWakeHook (nullptr, nullptr); }

void MessagePumpBridge::wake (void*)
{
    // Runs on the posting thread: only schedule the pump on the message thread.
    // One message per wake-up: taking more would run messages posted after
    // framework messages that are queued before them, which Windows' single
    // queue never does (an answer would overtake the state change it follows).
    juce::MessageManager::callAsync ([]
    {
        MSG message;
        if (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA (&message);
    });
}
