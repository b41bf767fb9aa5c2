// hidbridge in this process over the host's device source, the host being
// the emulated machine: one test bed for the whole process (the host
// source's udev monitor, once started, listens to it), with the library's
// client of LibraryClientTest.
#pragma once

#include "LibraryClientFixture.h"

#include "emulated/EmulatedController.h"
#include "emulated/TestBed.h"

#include <memory>

class LibraryOverHostTest : public LibraryClientTest
{
protected:
    LibraryOverHostTest();

    void SetUp() override;
    void TearDown() override;

    // The process's emulated machine.
    static emulated::TestBed& machine();

    // A controller at the revision, answering as a MirrorModel, not yet plugged.
    std::unique_ptr<emulated::EmulatedController> controllerAt (int revision = 102);
};
