#include "app/AccessHint.h"

// Any user may open a HID device that is not a keyboard or mouse.
class AccessHint::Watch
{
};

AccessHint::AccessHint() = default;
AccessHint::~AccessHint() = default;
