#include "LibraryOverGadgetFixture.h"

namespace
{
constexpr const char* kClientClass = "HidbridgeOverGadgetClient";
constexpr const char* kGadgetName = "vxm-q4-library-test";
// Enumeration on dummy_hcd under an emulated CPU takes a second or more.
constexpr auto kPumpGuard = std::chrono::seconds (30);
} // namespace

LibraryOverGadgetTest::LibraryOverGadgetTest() : LibraryClientTest (kClientClass, kPumpGuard) {}

std::unique_ptr<gadget::GadgetController> LibraryOverGadgetTest::controllerWithBcd (uint16_t bcdDevice)
{
    auto profile = emulated::controllerProfile();
    profile.bcdDevice = bcdDevice;
    return std::make_unique<gadget::GadgetController> (kGadgetName, profile, mirror);
}

std::unique_ptr<gadget::GadgetController> LibraryOverGadgetTest::controllerAt (int revision)
{
    return std::make_unique<gadget::GadgetController> (kGadgetName, emulated::controllerProfile (revision), mirror);
}
