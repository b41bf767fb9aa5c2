// Files of the stand-in. CreateFileA asks each registered opener in turn;
// ReadFile, WriteFile and CancelIo go to the object behind the handle.
#pragma once

#include "HandleTable.h"

#include "seam/FileObject.h"

namespace standin
{
using seam::FileObject;
using seam::OpenRequest;

// Returns the opened file, or null with `error` set. ERROR_FILE_NOT_FOUND
// lets the next opener try.
using FileOpener = std::shared_ptr<FileObject> (*) (const OpenRequest& request, DWORD& error);

// Openers are asked in the order they were added.
void addFileOpener (FileOpener opener);
} // namespace standin
