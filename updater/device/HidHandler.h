#pragma once

// How device events travel from the device link to the main component.
// The receiver fetches what it needs from HidCtrl. Nothing is deleted
// through this interface, so it has no virtual destructor.
class HidHandler
{
public:
    virtual void deviceRemoved() = 0; // the controller in use went away, none in use now
    virtual void deviceArrived() = 0; // a controller is in use (new, or another after a removal)
    virtual void reportReceived() = 0; // an input report of the controller in use is in HidCtrl

protected:
    ~HidHandler() = default;
};
