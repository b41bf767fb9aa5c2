#pragma once

// Holds one of the program's shared objects (created by T::getInstance,
// released by T::deleteInstance) for the lifetime of its owner.
template <typename T>
class SharedInstance
{
public:
    SharedInstance() { T::getInstance(); }
    ~SharedInstance() { T::deleteInstance(); }
    SharedInstance (const SharedInstance&) = delete;
    SharedInstance& operator= (const SharedInstance&) = delete;
};
