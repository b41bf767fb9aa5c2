// The library's registry text reads: what it makes of the bytes a value was
// stored with, terminated or not, up to the size of its buffer.
#include "AudioQueryFixture.h"
#include "DeviceRegistry.h"

#include <vector>

namespace
{
using bench::RegistryRoot;
using hidbridge::kRegistryTextBytes;

const char* const kKey = "SOFTWARE\\Maker";

std::vector<unsigned char> characters (size_t count, bool terminated)
{
    std::vector<unsigned char> bytes (count, 'x');
    if (terminated)
        bytes.push_back (0);
    return bytes;
}
} // namespace

using RegistryText = AudioQueryTest;

TEST_F (RegistryText, ATextIsReadUpToItsTerminatorOrTheEndOfItsData)
{
    struct Case
    {
        const char* label;
        uint32_t type;
        std::vector<unsigned char> stored;
        std::string expected;
    };
    const Case cases[] = {
        { "terminated", REG_SZ, { 'a', 'b', 'c', 0 }, "abc" },
        { "unterminated", REG_SZ, { 'a', 'b', 'c' }, "abc" },
        { "an inner terminator ends it", REG_SZ, { 'a', 'b', 0, 'c', 'd' }, "ab" },
        { "unterminated, filling the buffer exactly", REG_SZ, characters (kRegistryTextBytes, false),
          std::string (kRegistryTextBytes, 'x') },
        { "terminated, filling the buffer exactly", REG_SZ, characters (kRegistryTextBytes - 1, true),
          std::string (kRegistryTextBytes - 1, 'x') },
        { "terminated, one byte too long", REG_SZ, characters (kRegistryTextBytes, true), "" },
        { "unterminated, one byte too long", REG_SZ, characters (kRegistryTextBytes + 1, false), "" },
        { "not a text", REG_BINARY, { 'a', 'b', 'c', 0 }, "" },
    };
    for (const auto& c : cases)
    {
        bench::resetMachine();
        bench::setRegistryData (RegistryRoot::currentUser, kKey, "Value", c.type, c.stored);
        EXPECT_EQ (hidbridge::readRegistryText (HKEY_CURRENT_USER, kKey, "Value"), c.expected) << c.label;
        EXPECT_EQ (bench::openRegistryKeys(), 0u) << c.label;
    }
}
