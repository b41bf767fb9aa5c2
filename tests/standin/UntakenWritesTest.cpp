// Writes of reports that a bench controller does not take: an overlapped
// write stays pending until its own thread cancels it, the controller leaves
// or its handle closes; a synchronous one until the controller leaves.
#include "win32.h"

#include "bench/ControllerModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
using bench::ExchangePoint;
using bench::Fault;
using bench::FaultKind;

constexpr DWORD kGuardMs = 10000;
constexpr int kPort = 1;

class UntakenWrites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bench::reset();
        model->setFault (ExchangePoint::exchange (0), Fault { FaultKind::StopsTakingReports });
        ASSERT_TRUE (bench::plugControllerModel (kPort, model));
    }
    void TearDown() override { bench::reset(); }

    HANDLE open (DWORD flags)
    {
        const auto path = bench::interfacePath (kPort, bench::controllerVendorId(), 0x000E);
        return CreateFileA (path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            flags, nullptr);
    }

    const std::shared_ptr<bench::ControllerModel> model = std::make_shared<bench::ControllerModel>();
    const bench::Report report = bench::Report (65, 0);
};

// One overlapped write in flight on its own manual-reset event.
struct Write
{
    Write (HANDLE target, const bench::Report& report)
        : file (target), event (CreateEventA (nullptr, TRUE, TRUE, nullptr))
    {
        overlapped.hEvent = event;
        started = WriteFile (file, report.data(), DWORD (report.size()), nullptr, &overlapped);
        error = GetLastError();
    }
    ~Write() { CloseHandle (event); }
    bool signalled (DWORD ms = kGuardMs) const { return WaitForSingleObject (event, ms) == WAIT_OBJECT_0; }
    // GetOverlappedResult's answer: TRUE or the error, and the bytes.
    std::pair<DWORD, DWORD> result (BOOL wait)
    {
        DWORD bytes = 12345;
        const BOOL ok = GetOverlappedResult (file, &overlapped, &bytes, wait);
        return { ok ? DWORD (ERROR_SUCCESS) : GetLastError(), bytes };
    }

    HANDLE file;
    HANDLE event;
    OVERLAPPED overlapped {};
    BOOL started;
    DWORD error;
};
} // namespace

TEST_F (UntakenWrites, AnOverlappedWriteStaysPendingUntilItsOwnThreadCancelsIt)
{
    HANDLE file = open (FILE_FLAG_OVERLAPPED);
    ASSERT_NE (file, INVALID_HANDLE_VALUE);
    Write write (file, report);
    ASSERT_FALSE (write.started);
    ASSERT_EQ (write.error, DWORD (ERROR_IO_PENDING));
    EXPECT_FALSE (write.signalled (0)) << "the write resets its event as it starts";
    EXPECT_EQ (write.result (FALSE).first, DWORD (ERROR_IO_INCOMPLETE));
    EXPECT_EQ (bench::pendingWrites (kPort), 1u);

    std::thread ([&] { EXPECT_TRUE (CancelIo (file)); }).join();
    EXPECT_FALSE (write.signalled (100)) << "another thread's CancelIo cancelled this thread's write";

    ASSERT_TRUE (CancelIo (file));
    ASSERT_TRUE (write.signalled());
    EXPECT_EQ (write.result (TRUE), std::make_pair (DWORD (ERROR_OPERATION_ABORTED), DWORD (0)));
    EXPECT_EQ (bench::pendingWrites (kPort), 0u);
    EXPECT_TRUE (bench::receivedReports (kPort).empty());
    EXPECT_EQ (model->exchangeCount(), 0);
    CloseHandle (file);
    EXPECT_EQ (bench::abandonedWrites(), 0u);
}

TEST_F (UntakenWrites, UnpluggingEndsAPendingWriteAndClosingItsHandleAbandonsOne)
{
    HANDLE file = open (FILE_FLAG_OVERLAPPED);
    {
        Write write (file, report);
        ASSERT_EQ (write.error, DWORD (ERROR_IO_PENDING));
        // A wait that outlasts the unplugging: GetOverlappedResult with bWait.
        auto waiting = std::async (std::launch::async, [&] { return write.result (TRUE); });
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        ASSERT_TRUE (bench::unplug (kPort));
        EXPECT_EQ (waiting.get(), std::make_pair (DWORD (ERROR_DEVICE_NOT_CONNECTED), DWORD (0)));
    }
    CloseHandle (file);
    EXPECT_EQ (bench::abandonedWrites(), 0u);

    ASSERT_TRUE (bench::plugControllerModel (kPort, model)) << "plugged in again, and stalled again at once";
    file = open (FILE_FLAG_OVERLAPPED);
    Write forgotten (file, report);
    ASSERT_EQ (forgotten.error, DWORD (ERROR_IO_PENDING));
    CloseHandle (file);
    EXPECT_EQ (bench::abandonedWrites(), 1u) << "the record was left to the system";
}

TEST_F (UntakenWrites, ASynchronousWriteBlocksUntilTheControllerLeaves)
{
    HANDLE file = open (0);
    ASSERT_NE (file, INVALID_HANDLE_VALUE);
    auto writing = std::async (std::launch::async, [&]
    {
        DWORD written = 12345;
        const BOOL ok = WriteFile (file, report.data(), DWORD (report.size()), &written, nullptr);
        return std::make_pair (ok ? DWORD (ERROR_SUCCESS) : GetLastError(), written);
    });
    EXPECT_EQ (writing.wait_for (std::chrono::milliseconds (300)), std::future_status::timeout);
    EXPECT_TRUE (CancelIo (file)) << "nothing of this thread's to cancel";
    EXPECT_EQ (writing.wait_for (std::chrono::milliseconds (100)), std::future_status::timeout);
    ASSERT_TRUE (bench::unplug (kPort));
    EXPECT_EQ (writing.get(), std::make_pair (DWORD (ERROR_DEVICE_NOT_CONNECTED), DWORD (0)));
    CloseHandle (file);
}

TEST_F (UntakenWrites, ATakenOverlappedWriteCompletesAtOnce)
{
    model->clearFaults();
    HANDLE file = open (FILE_FLAG_OVERLAPPED);
    Write write (file, report);
    EXPECT_TRUE (write.started);
    EXPECT_TRUE (write.signalled (0));
    EXPECT_EQ (write.result (FALSE), std::make_pair (DWORD (ERROR_SUCCESS), DWORD (65)));
    EXPECT_EQ (model->exchangeCount(), 1);

    SetLastError (ERROR_SUCCESS);
    EXPECT_FALSE (WriteFile (file, report.data(), DWORD (report.size()), nullptr, nullptr));
    EXPECT_EQ (GetLastError(), DWORD (ERROR_INVALID_PARAMETER)) << "an overlapped handle needs a record";
    CloseHandle (file);
}
