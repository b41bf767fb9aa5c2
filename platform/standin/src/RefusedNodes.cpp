/*
 * Copies the simulated PC's refused device nodes into a caller's array.
 */
#include "seam/DeviceSource.h"

#include "standin/refusednodes.h"

#include <cstring>

STANDIN_API DWORD WINAPI StandinGetRefusedNodes (STANDIN_REFUSED_NODE* nodes, DWORD capacity)
{
    const auto refused = seam::activeDevices().refusedNodes();
    for (DWORD i = 0; i < capacity && nodes != nullptr && i < refused.size(); ++i)
    {
        auto& out = nodes[i];
        std::memset (&out, 0, sizeof (out));
        // The zeroed last byte stays as terminator, so a longer name is cut.
        std::strncpy (out.node, refused[i].node.c_str(), sizeof (out.node) - 1);
        out.error = refused[i].error;
        out.vendorId = refused[i].vendorId;
        out.productId = refused[i].productId;
    }
    // The full count, whatever was copied: three nodes with capacity 2 fill two entries and return
    // 3.
    return static_cast<DWORD> (refused.size());
}
