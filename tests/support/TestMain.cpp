#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    // Named objects are machine-wide; a private folder per test process keeps
    // parallel tests apart. Child processes inherit it and share the machine.
    if (std::getenv ("STANDIN_OBJECTS") == nullptr)
    {
        std::string dir = "/tmp/vxm-test-objects-XXXXXX";
        if (::mkdtemp (dir.data()) != nullptr)
            ::setenv ("STANDIN_OBJECTS", dir.c_str(), 1);
    }
    // The simulated PC's devices only, also on a machine with a controller
    // attached: the host's devices never take part in a test.
    ::setenv ("STANDIN_DEVICES", "bench", 0);
    // Without DISPLAY the framework opens ":0.0", so a test process would
    // draw on whatever server another run has there and die with it. A
    // display that cannot exist gives every test what a machine without one
    // gives; the whole-program tests start their own servers and set DISPLAY.
    if (std::getenv ("DISPLAY") == nullptr)
        ::setenv ("DISPLAY", ":59999", 1);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
