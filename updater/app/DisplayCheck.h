#pragma once

// Whether the window system the framework draws on can be reached. When it
// cannot, says so on standard error and answers false; the framework itself
// would go on without a screen and fail later without a word.
bool windowSystemIsReachable();
