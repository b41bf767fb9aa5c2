#include "look/SystemFaces.h"

// Windows has the faces of the language list; the framework's list of them
// is all the program asks.
std::unique_ptr<SystemFaces> SystemFaces::forThisMachine()
{
    return nullptr;
}
