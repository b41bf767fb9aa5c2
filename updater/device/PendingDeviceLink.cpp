// Placeholder until the device link lands: no controller is ever found.
#include "device/HidCtrl.h"
#include "device/HidUtil.h"

HidCtrl::HidCtrl() = default;
HidCtrl::~HidCtrl() { close(); }
bool HidCtrl::open (HidHandler* newListener, int)
{
    listener = newListener;
    return false;
}
void HidCtrl::close() { listener = nullptr; }
bool HidCtrl::sendReport (const unsigned char*, int) { return false; }
void HidCtrl::deviceRemoved() {}
void HidCtrl::deviceArrived() {}
void HidCtrl::reportReceived() {}
HidUtil::~HidUtil() = default;
