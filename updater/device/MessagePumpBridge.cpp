#include "device/MessagePumpBridge.h"

#include "win32.h"

#include <juce_events/juce_events.h>

MessagePumpBridge::MessagePumpBridge() { StandinSetWakeHook (&MessagePumpBridge::wake, nullptr); }

MessagePumpBridge::~MessagePumpBridge() { StandinSetWakeHook (nullptr, nullptr); }

void MessagePumpBridge::wake (void*)
{
    // Runs on the posting thread: only schedule the pump on the message thread.
    juce::MessageManager::callAsync ([]
    {
        MSG message;
        while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA (&message);
    });
}
