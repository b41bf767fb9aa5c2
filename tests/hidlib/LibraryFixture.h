// The library's client on the test thread (LibraryClientWindowTest), the
// bench emptied before and after, and nothing left pending by the library.
#pragma once

#include "LibraryClientWindowTest.h"

#include "bench/Usb.h"

#include <vector>

class LibraryTest : public LibraryClientWindowTest
{
protected:
    // The report the bench's controller answers every output report with, without its report ID.
    static constexpr unsigned char kAnswerCode = 0xF8;

    LibraryTest();

    void SetUp() override;
    void TearDown() override;

    size_t deviceChangeBroadcasts() const;

    // HID_Write of 64 bytes that mark the report.
    static std::vector<unsigned char> reportMarked (unsigned char mark);
    int writeMarked (int hidNo, unsigned char mark);
    // The ports whose device received a report marked `mark`.
    static std::vector<int> portsThatReceived (unsigned char mark, const std::vector<int>& ports);
};
