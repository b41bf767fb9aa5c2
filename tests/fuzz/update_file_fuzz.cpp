// Feeds arbitrary bytes to the update file parser. Besides the sanitizers'
// checks (no read outside the input), the result must be consistent.
#include "update/Crc16.h"
#include "update/UpdateFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using updatefile::Failure;
    const auto r = updatefile::parseUpdateFile (data, size, updatefile::kModelTag);

    require (r.crcsComputed <= r.sectionsRead && r.sectionsRead <= updatefile::kSectionCount);
    require (r.headerRead == (size >= static_cast<size_t> (updatefile::kFileHeaderSize) && size <= updatefile::kMaxFileSize));
    require (r.headerRead || r.version == -1);
    require (r.fileValid() == (r.failure == Failure::none));
    if (r.failure != Failure::none && r.failure != Failure::version)
        require (r.payloadSize == 0);

    if (r.failure == Failure::none || r.failure == Failure::version)
    {
        require (r.sectionsRead == updatefile::kSectionCount && r.crcsComputed == updatefile::kSectionCount);
        require (r.payloadSize == static_cast<int> (size) - updatefile::kFixedLength);

        // The transfer finds each section's data where the parser checked it.
        int lengths[updatefile::kSectionCount];
        for (int k = 0; k < updatefile::kSectionCount; ++k)
            lengths[k] = static_cast<int> (r.sectionLength[k]);
        for (int k = 0; k < updatefile::kSectionCount; ++k)
        {
            const int64_t offset = updatefile::sectionDataOffset (lengths, k);
            require (offset >= 0 && static_cast<uint64_t> (offset) + r.sectionLength[k] + updatefile::kCrcLength <= size);
            const uint8_t* crcBytes = data + offset + lengths[k];
            require (calcCrc16 (data + offset, lengths[k]) == r.sectionCrc[k]);
            require (r.sectionCrc[k] == static_cast<uint16_t> (crcBytes[0] | crcBytes[1] << 8));
        }
    }
    return 0;
}
