#include "device/HidCtrl.h"

#include "device/HidUtil.h"

#include <cstring>

HidCtrl::HidCtrl() = default;

HidCtrl::~HidCtrl() { close(); }

bool HidCtrl::open (HidHandler* newListener, int deviceKind)
{
    listener = newListener;
    util = std::make_unique<HidUtil>();
    linkState = LinkNone;
    firmwareVersion = 0;
    std::memset (inputData, 0, sizeof inputData);
    inputLength = 0;

    if (! util->open (this, deviceKind))
    {
        close();
        return false;
    }

    // No event goes to the listener here: it reads the link itself when it
    // leaves its first screen.
    linkState = findDevice() ? LinkOpen : LinkNone;
    if (linkState != LinkNone)
        readLinkedDevice();
    return true;
}

void HidCtrl::close()
{
    listener = nullptr;
    if (util != nullptr)
    {
        util->close();
        util.reset();
    }
}

bool HidCtrl::sendReport (const unsigned char* report, int count)
{
    // Marks the link written unless it is none, in one step: the message
    // thread may drop the link at the same time.
    int state = linkState.load();
    while (state != LinkNone && ! linkState.compare_exchange_weak (state, LinkWritten)) {}
    if (state == LinkNone)
        return false;
    auto* connection = util.get();
    return connection != nullptr && connection->write (report, count);
}

void HidCtrl::deviceRemoved()
{
    const int state = linkState.load();
    if (state == LinkWritten)
        linkState = LinkNone;
    else if (state == LinkOpen)
        linkState = findDevice() ? LinkOpen : LinkNone;

    if (linkState != LinkNone)
    {
        readLinkedDevice();
        if (listener != nullptr)
            listener->deviceArrived();
        return;
    }
    firmwareVersion = 0;
    std::memset (inputData, 0, sizeof inputData);
    inputLength = 0;
    if (listener != nullptr)
        listener->deviceRemoved();
}

void HidCtrl::deviceArrived()
{
    linkState = LinkOpen;
    readLinkedDevice();
    if (listener != nullptr)
        listener->deviceArrived();
}

void HidCtrl::reportReceived()
{
    unsigned char scratch[kInputCapacity] {};
    const int count = readInput (scratch, kInputCapacity);
    std::memcpy (inputData, scratch, static_cast<size_t> (count));
    inputLength = count;
    if (listener != nullptr)
        listener->reportReceived();
}

bool HidCtrl::findDevice() { return util != nullptr && util->findDevice(); }

int HidCtrl::queryFirmwareVersion() { return util != nullptr ? util->firmwareVersion() : 0; }

int HidCtrl::readInput (unsigned char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    std::memset (buffer, 0, static_cast<size_t> (size));
    return util != nullptr ? util->readInput (buffer, size) : 0;
}

void HidCtrl::readLinkedDevice()
{
    firmwareVersion = queryFirmwareVersion();
    inputLength = readInput (inputData, kInputCapacity);
}
