// The system's quit signals reach the program as one request on the message
// thread, whichever thread the signal hits, and the earlier handling comes
// back when the route goes.
#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace
{
class QuitSignalsTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;

    // Runs the message loop until the condition holds or 5 s have passed.
    template <typename Condition>
    bool dispatchUntil (Condition condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (! condition() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return condition();
    }
};

volatile std::sig_atomic_t earlierHandlerCalls = 0;
void earlierHandler (int) { earlierHandlerCalls = earlierHandlerCalls + 1; }

struct NamedSignal
{
    int number;
    const char* name;
};
const NamedSignal kQuitSignals[] = { { SIGTERM, "SIGTERM" }, { SIGINT, "SIGINT" }, { SIGHUP, "SIGHUP" } };
} // namespace

TEST_F (QuitSignalsTest, EachQuitSignalBecomesOneRequestOnTheMessageThread)
{
    for (const auto& sig : kQuitSignals)
    {
        SCOPED_TRACE (sig.name);
        int requests = 0;
        bool onMessageThread = false;
        QuitSignals signals ([&] {
            ++requests;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
        ASSERT_TRUE (signals.isActive());

        EXPECT_EQ (std::raise (sig.number), 0); // the process lives on
        EXPECT_EQ (requests, 0) << "the request waits for the message loop";
        ASSERT_TRUE (dispatchUntil ([&] { return requests > 0; }));
        EXPECT_TRUE (onMessageThread);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (requests, 1);
    }
}

TEST_F (QuitSignalsTest, ASignalOnAnotherThreadReachesTheMessageThread)
{
    int requests = 0;
    bool onMessageThread = false;
    QuitSignals signals ([&] {
        ++requests;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    ASSERT_TRUE (signals.isActive());

    std::thread other ([] { std::raise (SIGTERM); }); // raise sends to the calling thread
    other.join();
    ASSERT_TRUE (dispatchUntil ([&] { return requests > 0; }));
    EXPECT_TRUE (onMessageThread);
}

TEST_F (QuitSignalsTest, SignalsBeforeTheLoopRunsGiveARequestOnceItRuns)
{
    int requests = 0;
    QuitSignals signals ([&] { ++requests; });
    std::raise (SIGTERM);
    std::raise (SIGHUP);
    EXPECT_EQ (requests, 0);
    ASSERT_TRUE (dispatchUntil ([&] { return requests > 0; }));
}

TEST_F (QuitSignalsTest, TheEarlierHandlerIsBackOnceTheRouteGoes)
{
    struct sigaction earlier {}, saved {};
    earlier.sa_handler = earlierHandler;
    sigemptyset (&earlier.sa_mask);
    ASSERT_EQ (::sigaction (SIGHUP, &earlier, &saved), 0);
    earlierHandlerCalls = 0;

    int requests = 0;
    {
        QuitSignals signals ([&] { ++requests; });
        std::raise (SIGHUP);
        ASSERT_TRUE (dispatchUntil ([&] { return requests > 0; }));
        EXPECT_EQ (earlierHandlerCalls, 0) << "replaced while the route lives";
    }
    std::raise (SIGHUP);
    EXPECT_EQ (earlierHandlerCalls, 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (requests, 1) << "no request once the route is gone";

    // A second route after the first works as the first did.
    {
        QuitSignals again ([&] { ++requests; });
        ASSERT_TRUE (again.isActive());
        std::raise (SIGHUP);
        ASSERT_TRUE (dispatchUntil ([&] { return requests > 1; }));
    }
    ::sigaction (SIGHUP, &saved, nullptr);
}

TEST (QuitSignalsWithoutMessageLoop, StaysInactiveAndLeavesTheHandlersAlone)
{
    struct sigaction before {}, after {};
    ::sigaction (SIGTERM, nullptr, &before);
    QuitSignals signals ([] {});
    EXPECT_FALSE (signals.isActive());
    ::sigaction (SIGTERM, nullptr, &after);
    EXPECT_EQ (after.sa_handler, before.sa_handler);
}
