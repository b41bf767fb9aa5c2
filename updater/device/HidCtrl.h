#pragma once

#include "device/HidHandler.h"

#include <atomic>
#include <cstdint>
#include <memory>

class HidUtil;

// The one controller the program talks to: its link state, firmware version
// and last input report. Forwards every device event to its listener.
// Everything but sendReport runs on the message thread.
class HidCtrl : public HidHandler
{
public:
    enum LinkState : int
    {
        LinkNone = 0, // no controller
        LinkOpen = 1, // controller found
        LinkWritten = 2 // controller found and at least one report sent since
    };

    static constexpr int kInputCapacity = 256;

    HidCtrl();
    virtual ~HidCtrl();

    bool open (HidHandler* listener, int deviceKind);
    void close();

    // Called by the worker thread.
    bool sendReport (const unsigned char* report, int count);

    // Events from HidUtil, on the message thread.
    void deviceRemoved() override;
    void deviceArrived() override;
    void reportReceived() override;

    // Written by the worker (sendReport) and the message thread (events).
    std::atomic<int> linkState { LinkNone };
    int firmwareVersion = 0;
    unsigned char inputData[kInputCapacity] {};
    int inputLength = 0;

private:
    bool findDevice();
    int queryFirmwareVersion();
    int readInput (unsigned char* buffer, int size);
    void readLinkedDevice();

    HidHandler* listener = nullptr;
    std::unique_ptr<HidUtil> util;
};
