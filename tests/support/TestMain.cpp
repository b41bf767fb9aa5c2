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
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
