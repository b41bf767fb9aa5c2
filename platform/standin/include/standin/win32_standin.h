// The Win32 subset that the program and hidbridge call, declared for the
// Linux stand-in. Names and values are those the code relies on.
#pragma once

#include "standin/types.h"
#include "standin/kernel.h"
#include "standin/files.h"
#include "standin/dllentry.h"
#include "standin/windowing.h"
#include "standin/nls.h"
#include "standin/hid.h"
#include "standin/setupapi.h"
#include "standin/devicenotify.h"
#include "standin/registry.h"
#include "standin/version.h"
#include "standin/audio.h"
