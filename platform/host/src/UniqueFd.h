// A file descriptor, owned: closed when its owner goes.
#pragma once

#include <unistd.h>

namespace host
{
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd (int descriptor) : fd (descriptor) {}
    UniqueFd (UniqueFd&& other) noexcept : fd (other.release()) {}
    UniqueFd& operator= (UniqueFd&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            fd = other.release();
        }
        return *this;
    }
    UniqueFd (const UniqueFd&) = delete;
    UniqueFd& operator= (const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    int release()
    {
        const int kept = fd;
        fd = -1;
        return kept;
    }
    void reset()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

private:
    int fd = -1;
};
} // namespace host
