#pragma once

// While it lives, messages posted to the creating thread's windows are
// dispatched by the framework's message loop on that thread, as Windows'
// own message loop does there. On Windows it does nothing.
class MessagePumpBridge
{
public:
    MessagePumpBridge();
    ~MessagePumpBridge();

    MessagePumpBridge (const MessagePumpBridge&) = delete;
    MessagePumpBridge& operator= (const MessagePumpBridge&) = delete;

private:
    static void wake (void* context);
};
