// Windows: a program started in a user's session always has its desktop.
#include "app/DisplayCheck.h"

bool windowSystemIsReachable() { return true; }
