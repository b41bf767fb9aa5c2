// Not a Win32 call: what the stand-in knows on Linux about devices a program
// looks for and cannot have. The host's device nodes are guarded by file
// permissions, which Windows' HID devices are not; a node the user may not
// open leaves the device out, and this says which and why, for the program
// to tell its user.
#pragma once

#include "standin/types.h"

struct STANDIN_REFUSED_NODE
{
    char node[256]; // the node's path, such as /dev/hidraw3
    int error;      // the errno of the refusal: EACCES or EPERM
    WORD vendorId;
    WORD productId;
};

// Copies up to `capacity` of the device nodes whose last open was refused
// for want of permission and that are still there; returns how many there
// are (none on the simulated PC).
STANDIN_API DWORD WINAPI StandinGetRefusedNodes (STANDIN_REFUSED_NODE* nodes, DWORD capacity);
