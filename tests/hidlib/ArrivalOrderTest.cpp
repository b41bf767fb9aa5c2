// Windows promises no order between a USB device's arrival, its HID
// interface's arrival and the node changes: the library finds a controller
// plugged in while it runs, whichever order the machine tells them in.
#include "LibraryFixture.h"

#include "bench/Machine.h"

#include <string>

using ArrivalOrder = LibraryTest;

TEST_F (ArrivalOrder, TheControllerIsFoundWhicheverOrderTheArrivalIsToldIn)
{
    struct Case
    {
        const char* order; // the machine description's arrivalOrder; empty: the bench's default
    };
    const Case cases[] = {
        { "" },
        { R"(["nodesChanged", "usbInterface", "hidInterface"])" },
        { R"(["nodesChanged", "hidInterface", "usbInterface"])" },
        { R"(["usbInterface", "nodesChanged", "hidInterface"])" },
        { R"(["usbInterface", "hidInterface", "nodesChanged"])" },
        { R"(["hidInterface", "nodesChanged", "usbInterface"])" },
        { R"(["hidInterface", "usbInterface", "nodesChanged"])" },
        { R"(["usbInterface", "hidInterface"])" },
        { R"(["hidInterface", "usbInterface"])" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (*c.order != '\0' ? c.order : "the default order");
        bench::reset();
        std::string error;
        const std::string description = *c.order != '\0' ? std::string (R"({"arrivalOrder": )") + c.order + "}" : "{}";
        ASSERT_TRUE (bench::applyMachineDescription (description, &error)) << error;
        initialise();
        HID_Start();
        takeMessages();

        ASSERT_TRUE (bench::plugController (1));
        EXPECT_EQ (takeMessages(), std::vector<PostedMessage> ({ { kArrival, 0 } }));
        EXPECT_EQ (HID_GetDeviceType (0), 16);

        HID_Stop();
        HID_Finalize();
        takeMessages();
    }
}
