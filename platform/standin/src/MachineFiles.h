// CreateFileA on the simulated PC's files.
#pragma once

#include "seam/FileObject.h"

#include <memory>

namespace standin
{
// The opened file, or null with `error` set: ERROR_FILE_NOT_FOUND for a path
// that is none of the machine's files.
std::shared_ptr<seam::FileObject> openMachineFile (const seam::OpenRequest& request, DWORD& error);
} // namespace standin
