#pragma once

#include <memory>

// Tells the user on standard error when the controller is connected but the
// system does not let this user open it: on Linux a hidraw node without the
// udev rule. The window shows the not-recognized screen then, as for an
// unplugged controller; this says why and how to fix it. Nothing elsewhere.
class AccessHint
{
public:
    AccessHint();
    ~AccessHint();

private:
    class Watch;
    std::unique_ptr<Watch> watch;
};
