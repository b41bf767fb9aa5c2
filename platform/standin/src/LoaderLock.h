// The loader lock: a library's entry point runs under it, and Windows
// forbids calls there that may need the lock again or wait for a thread
// that needs it (see "Dynamic-Link Library Best Practices").
#pragma once

namespace standin
{
// Called first by each call that an entry point must not make: records
// `call` when the calling thread is inside a library's entry point.
void forbiddenUnderLoaderLock (const char* call);
} // namespace standin
