// The pictures compiled into the program.
#pragma once

#include <cstddef>

namespace vxm::embedded
{
extern const unsigned char warningImage[];
extern const std::size_t warningImageSize;
} // namespace vxm::embedded
