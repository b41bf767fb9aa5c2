#include "LibraryClientWindowTest.h"

LibraryClientWindowTest::LibraryClientWindowTest (const char* windowClassName, std::chrono::milliseconds guard,
                                                  std::chrono::milliseconds pause)
    : windowClass (windowClassName), pumpGuard (guard), pumpPause (pause)
{
}

void LibraryClientWindowTest::SetUp()
{
    clientWindow = std::make_unique<ClientWindow> (windowClass);
    client = clientWindow->handle();
    ASSERT_NE (client, nullptr);
}

void LibraryClientWindowTest::TearDown()
{
    stopLibrary();
    closeWindow();
}

void LibraryClientWindowTest::stopLibrary()
{
    HID_Stop();
    HID_SetCallback (nullptr, 0, 0, 0);
    HID_Finalize();
}

void LibraryClientWindowTest::closeWindow()
{
    drainMessages();
    clientWindow.reset();
}

void LibraryClientWindowTest::initialise()
{
    ASSERT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 1);
    HID_SetCallback (client, kInput, kArrival, kRemoval);
}

void LibraryClientWindowTest::drainMessages() { ::drainMessages(); }

bool LibraryClientWindowTest::pumpUntil (const std::function<bool()>& done)
{
    return ::pumpUntil (done, pumpGuard, pumpPause);
}

std::vector<PostedMessage> LibraryClientWindowTest::takeMessages() { return clientWindow->take(); }

int LibraryClientWindowTest::countOf (UINT message, WPARAM hidNumber) const
{
    return clientWindow->countOf (message, hidNumber);
}
