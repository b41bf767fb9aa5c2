// The HID library over the host's devices, writing to an emulated controller
// that has stopped taking reports: the node holds the write, the write fails
// within the bound, and the node still carries what the controller sends.
#include "LibraryOverHostFixture.h"

#include "bench/ControllerModel.h"

#include <algorithm>
#include <chrono>

using StalledWritesOverHost = LibraryOverHostTest;
using Clock = std::chrono::steady_clock;

namespace
{
// The bound the kernel puts on a write to a USB HID device, and what the
// write may take beyond it.
constexpr auto kWriteBound = std::chrono::milliseconds (5000);
constexpr auto kLateBy = std::chrono::milliseconds (1500);

// The controller, which also sends one report unasked well after it took
// the first: it comes once the write it did not take has given up.
class UnaskedReportLater final : public bench::DeviceModel
{
public:
    explicit UnaskedReportLater (std::shared_ptr<bench::ControllerModel> model) : controller (std::move (model)) {}

    bool takesReport (const unsigned char* report, size_t length) override
    {
        return controller->takesReport (report, length);
    }
    bool takesNextReport() override { return controller->takesNextReport(); }
    void onOutputReport (const unsigned char* report, size_t length, bench::InputSink& sink) override
    {
        controller->onOutputReport (report, length, sink);
        if (! sent)
            sink.deliverAfter (kWriteBound + kLateBy, unasked);
        sent = true;
    }
    void onUnplugged() override { controller->onUnplugged(); }

    static inline const bench::Report unasked = [] {
        bench::Report r (65, 0xA5);
        r[0] = 0;
        return r;
    }();

private:
    const std::shared_ptr<bench::ControllerModel> controller;
    bool sent = false; // on the node's thread only
};
} // namespace

TEST_F (StalledWritesOverHost, TheWriteFailsWithinTheBoundAndTheNodeStillReads)
{
    auto model = std::make_shared<bench::ControllerModel>();
    model->setFault (bench::ExchangePoint::exchange (1), bench::Fault { bench::FaultKind::StopsTakingReports });
    emulated::EmulatedController controller (machine(), emulated::controllerProfile(),
                                             std::make_shared<UnaskedReportLater> (model));
    ASSERT_TRUE (controller.plug (2));
    initialise();
    HID_Start();
    takeMessages();

    // As the protocol goes: the next report once the answer is there.
    const auto first = dataMarked (0xF0);
    ASSERT_EQ (HID_Write (0, first.data(), int (first.size())), 1) << "exchange 0 is taken";
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; })) << model->logText();
    const auto second = dataMarked (0xF2);
    const auto started = Clock::now();
    EXPECT_EQ (HID_Write (0, second.data(), int (second.size())), 0);
    const auto took = Clock::now() - started;
    EXPECT_GE (took, kWriteBound - std::chrono::milliseconds (50));
    EXPECT_LT (took, kWriteBound + kLateBy);

    // The unasked report reaches the library's reader after the failed write.
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 2; })) << model->logText();
    EXPECT_EQ (takeMessages(), std::vector<PostedMessage> ({ { kInput, 0 }, { kInput, 0 } }))
        << "no removal: the node is still there";
    EXPECT_EQ (HID_GetDeviceCount(), 1);
    unsigned char buffer[256] {};
    int length = 0;
    HID_Input (0, buffer, &length);
    ASSERT_EQ (length, 64);
    EXPECT_TRUE (std::equal (buffer, buffer + kInputDataBytes, UnaskedReportLater::unasked.begin() + 1));

    EXPECT_EQ (controller.receivedReports(), std::vector<bench::Report> ({ reportMarked (0xF0) }));
    EXPECT_EQ (model->exchangeCount(), 1);
    const auto log = model->log();
    const auto stall = std::find_if (log.begin(), log.end(), [] (const bench::ExchangeRecord& r)
                                     { return r.note.find ("not taken") != std::string::npos; });
    ASSERT_NE (stall, log.end()) << model->logText();
    EXPECT_EQ (stall->exchange, 1);
}
