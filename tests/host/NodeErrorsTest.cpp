#include "NodeErrors.h"

#include "standin/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

namespace
{
TEST (NodeErrors, AccessChoosesTheOpenModeAndEveryNodeIsNonBlocking)
{
    EXPECT_EQ (host::openFlagsFor (0), std::nullopt);
    EXPECT_EQ (host::openFlagsFor (GENERIC_READ), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ (host::openFlagsFor (GENERIC_WRITE), O_WRONLY | O_NONBLOCK | O_CLOEXEC) << "writes wait in poll()";
    EXPECT_EQ (host::openFlagsFor (GENERIC_READ | GENERIC_WRITE), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ (host::openFlagsFor (0x00100000u), std::nullopt); // SYNCHRONIZE alone opens nothing
}

TEST (NodeErrors, ErrnoValuesMapToTheErrorsCallersExpect)
{
    struct Case
    {
        int error;
        DWORD onOpen, onTransfer;
    };
    const Case cases[] = {
        { ENOENT, ERROR_FILE_NOT_FOUND, ERROR_GEN_FAILURE },
        { ENODEV, ERROR_FILE_NOT_FOUND, ERROR_DEVICE_NOT_CONNECTED },
        { ENXIO, ERROR_FILE_NOT_FOUND, ERROR_DEVICE_NOT_CONNECTED },
        { EIO, ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED },
        { EACCES, ERROR_ACCESS_DENIED, ERROR_GEN_FAILURE },
        { EPERM, ERROR_ACCESS_DENIED, ERROR_GEN_FAILURE },
        { EBUSY, ERROR_SHARING_VIOLATION, ERROR_GEN_FAILURE },
        { ENOMEM, ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY },
        { ETIMEDOUT, ERROR_GEN_FAILURE, ERROR_SEM_TIMEOUT }, // as Windows reports a timed-out I/O
        { EMFILE, ERROR_GEN_FAILURE, ERROR_GEN_FAILURE },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (host::errorOfOpen (c.error), c.onOpen) << "errno " << c.error;
        EXPECT_EQ (host::errorOfTransfer (c.error), c.onTransfer) << "errno " << c.error;
    }
}
} // namespace
