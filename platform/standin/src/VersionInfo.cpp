// File version resources of the simulated PC's files. The block the caller
// receives is the stand-in's own: a header with its size, then one record per
// string, each a terminated path ("\StringFileInfo\040904B0\ProductVersion")
// and its terminated text. Only VerQueryValueA reads it, within its size.
#include "seam/SystemSource.h"

#include "standin/version.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kBlockMagic = 0x49565342; // marks a block the stand-in built
constexpr size_t kHeaderBytes = 3 * sizeof (uint32_t); // size, magic, record count
constexpr size_t kRecordHeaderBytes = 2 * sizeof (uint32_t); // path bytes, text bytes

void putWord (std::vector<unsigned char>& block, size_t offset, uint32_t word)
{
    std::memcpy (block.data() + offset, &word, sizeof word);
}

uint32_t wordAt (const unsigned char* block, size_t offset)
{
    uint32_t word;
    std::memcpy (&word, block + offset, sizeof word);
    return word;
}

void appendText (std::vector<unsigned char>& block, const std::string& text)
{
    block.insert (block.end(), text.begin(), text.end());
    block.push_back (0);
}

std::vector<unsigned char> blockOf (const seam::MachineFile& file)
{
    std::vector<unsigned char> block (kHeaderBytes, 0);
    for (const auto& [language, version] : file.productVersions)
    {
        const std::string path = "\\StringFileInfo\\" + language + "\\ProductVersion";
        const size_t at = block.size();
        block.resize (at + kRecordHeaderBytes);
        putWord (block, at, static_cast<uint32_t> (path.size() + 1));
        putWord (block, at + sizeof (uint32_t), static_cast<uint32_t> (version.size() + 1));
        appendText (block, path);
        appendText (block, version);
    }
    putWord (block, 0, static_cast<uint32_t> (block.size()));
    putWord (block, sizeof (uint32_t), kBlockMagic);
    putWord (block, 2 * sizeof (uint32_t), static_cast<uint32_t> (file.productVersions.size()));
    return block;
}

// The file's block, or empty with the last error set.
std::vector<unsigned char> versionBlock (LPCSTR fileName)
{
    if (fileName == nullptr)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return {};
    }
    const auto file = seam::machineFile (fileName);
    if (! file)
    {
        // What Windows' own implementation reports here too: no resource found.
        SetLastError (ERROR_RESOURCE_TYPE_NOT_FOUND);
        return {};
    }
    if (! file->hasVersionResource)
    {
        SetLastError (ERROR_RESOURCE_TYPE_NOT_FOUND);
        return {};
    }
    return blockOf (*file);
}

std::string withoutLeadingBackslashes (const char* path)
{
    while (*path == '\\')
        ++path;
    return seam::foldCase (path);
}
} // namespace

STANDIN_API DWORD WINAPI GetFileVersionInfoSizeA (LPCSTR fileName, LPDWORD handle)
{
    if (handle != nullptr)
        *handle = 0;
    return static_cast<DWORD> (versionBlock (fileName).size());
}

STANDIN_API BOOL WINAPI GetFileVersionInfoA (LPCSTR fileName, DWORD, DWORD length, LPVOID data)
{
    if (data == nullptr)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto block = versionBlock (fileName);
    if (block.empty())
        return FALSE;
    if (length < kHeaderBytes)
    {
        SetLastError (ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // A short buffer receives the block's beginning, marked with the size it kept.
    const size_t kept = std::min<size_t> (length, block.size());
    putWord (block, 0, static_cast<uint32_t> (kept));
    std::memcpy (data, block.data(), kept);
    return TRUE;
}

STANDIN_API BOOL WINAPI VerQueryValueA (LPCVOID data, LPCSTR subBlock, LPVOID* buffer, PUINT length)
{
    if (data == nullptr || subBlock == nullptr || buffer == nullptr)
        return FALSE;
    const auto* block = static_cast<const unsigned char*> (data);
    if (wordAt (block, sizeof (uint32_t)) != kBlockMagic)
        return FALSE;
    const size_t size = wordAt (block, 0);
    const uint32_t records = wordAt (block, 2 * sizeof (uint32_t));
    const std::string wanted = withoutLeadingBackslashes (subBlock);

    size_t at = kHeaderBytes;
    for (uint32_t i = 0; i < records && at + kRecordHeaderBytes <= size; ++i)
    {
        const size_t pathBytes = wordAt (block, at);
        const size_t textBytes = wordAt (block, at + sizeof (uint32_t));
        const size_t pathAt = at + kRecordHeaderBytes;
        const size_t textAt = pathAt + pathBytes;
        if (pathBytes == 0 || textBytes == 0 || textAt + textBytes > size)
            return FALSE; // cut off: the rest of the block was not copied
        const std::string path (reinterpret_cast<const char*> (block + pathAt), pathBytes - 1);
        if (withoutLeadingBackslashes (path.c_str()) == wanted)
        {
            *buffer = const_cast<unsigned char*> (block + textAt);
            if (length != nullptr)
                *length = static_cast<UINT> (textBytes);
            return TRUE;
        }
        at = textAt + textBytes;
    }
    return FALSE;
}
