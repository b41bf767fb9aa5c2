#include "LibraryOverHostFixture.h"

namespace
{
constexpr const char* kClientClass = "HidbridgeOverHostClient";
constexpr auto kPumpGuard = std::chrono::seconds (20);

// The test bed lives from before the first test to after the last: the host
// source keeps watching the one it first saw.
class MachineEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { bed = std::make_unique<emulated::TestBed>(); }
    void TearDown() override { bed.reset(); }
    static std::unique_ptr<emulated::TestBed> bed;
};

std::unique_ptr<emulated::TestBed> MachineEnvironment::bed;
[[maybe_unused]] ::testing::Environment* const machineEnvironment =
    ::testing::AddGlobalTestEnvironment (new MachineEnvironment);
} // namespace

LibraryOverHostTest::LibraryOverHostTest() : LibraryClientTest (kClientClass, kPumpGuard) {}

emulated::TestBed& LibraryOverHostTest::machine()
{
    return *MachineEnvironment::bed;
}

void LibraryOverHostTest::SetUp()
{
    ASSERT_TRUE (emulated::TestBed::underWrapper()) << "the test runs under umockdev-wrapper";
    LibraryClientTest::SetUp();
    if (HasFatalFailure())
        return;
    // The host's monitor thread sends its device broadcasts to this
    // thread's windows and waits for them; while a plugging waits for the
    // monitor, this thread answers.
    machine().setWaitHook ([this] { drainMessages(); });
}

void LibraryOverHostTest::TearDown()
{
    machine().setWaitHook (nullptr);
    LibraryClientTest::TearDown();
}

std::unique_ptr<emulated::EmulatedController> LibraryOverHostTest::controllerAt (int revision)
{
    return std::make_unique<emulated::EmulatedController> (machine(), emulated::controllerProfile (revision), mirror);
}
