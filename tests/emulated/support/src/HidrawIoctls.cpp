#include "HidrawIoctls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/hidraw.h>
#include <linux/input.h>

namespace emulated::detail
{
namespace
{
struct NodeAnswers
{
    HidrawProfile profile;
    std::string name; // "manufacturer product", as usbhid names the device
    std::string phys;
};

// Copies `bytes` into the client's buffer at its argument; the result the ioctl returns.
bool answerWith (UMockdevIoctlClient* client, const void* bytes, size_t length)
{
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg (client);
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve (argument, 0, length, nullptr);
    if (data == nullptr)
        return false;
    std::memcpy (data->data, bytes, length);
    return true;
}

// HIDIOCGRAWNAME and HIDIOCGRAWPHYS carry the buffer's length in the request.
void answerText (UMockdevIoctlClient* client, const std::string& text, size_t room)
{
    std::string bytes = text.substr (0, room > 0 ? room - 1 : 0);
    bytes.push_back ('\0');
    const size_t length = std::min (bytes.size(), room);
    if (length == 0 || answerWith (client, bytes.data(), length))
        umockdev_ioctl_client_complete (client, static_cast<glong> (length), 0);
    else
        umockdev_ioctl_client_complete (client, -1, EFAULT);
}

gboolean onIoctl (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer userData)
{
    const auto& node = *static_cast<const NodeAnswers*> (userData);
    const auto& descriptor = node.profile.reportDescriptor;
    const gulong request = umockdev_ioctl_client_get_request (client);
    const gulong withoutSize = request & ~static_cast<gulong> (_IOC_SIZEMASK << _IOC_SIZESHIFT);
    const size_t room = _IOC_SIZE (request);

    if (request == HIDIOCGRAWINFO)
    {
        hidraw_devinfo info {};
        info.bustype = BUS_USB;
        info.vendor = static_cast<__s16> (node.profile.vendorId);
        info.product = static_cast<__s16> (node.profile.productId);
        const bool answered = answerWith (client, &info, sizeof info);
        umockdev_ioctl_client_complete (client, answered ? 0 : -1, answered ? 0 : EFAULT);
    }
    else if (request == HIDIOCGRDESCSIZE)
    {
        const int size = static_cast<int> (descriptor.size());
        const bool answered = answerWith (client, &size, sizeof size);
        umockdev_ioctl_client_complete (client, answered ? 0 : -1, answered ? 0 : EFAULT);
    }
    else if (request == HIDIOCGRDESC)
    {
        // The caller says in `size` how much it wants; more than there is is an error.
        UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg (client);
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve (argument, 0, sizeof (hidraw_report_descriptor), nullptr);
        if (data == nullptr)
        {
            umockdev_ioctl_client_complete (client, -1, EFAULT);
            return TRUE;
        }
        auto* wanted = reinterpret_cast<hidraw_report_descriptor*> (data->data);
        if (wanted->size > descriptor.size())
        {
            umockdev_ioctl_client_complete (client, -1, EINVAL);
            return TRUE;
        }
        std::copy (descriptor.begin(), descriptor.begin() + wanted->size, wanted->value);
        umockdev_ioctl_client_complete (client, 0, 0);
    }
    else if (withoutSize == HIDIOCGRAWNAME (0))
        answerText (client, node.name, room);
    else if (withoutSize == HIDIOCGRAWPHYS (0))
        answerText (client, node.phys, room);
    else
        umockdev_ioctl_client_complete (client, -1, ENOTTY);
    return TRUE;
}

gboolean leaveToThePty (UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer)
{
    return FALSE;
}

void forget (gpointer userData, GClosure*)
{
    delete static_cast<NodeAnswers*> (userData);
}
} // namespace

UMockdevIoctlBase* newHidrawIoctlHandler (const HidrawProfile& profile, const std::string& phys)
{
    auto* answers = new NodeAnswers { profile, profile.manufacturer + " " + profile.product, phys };
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    // The answers live as long as the handler: the test bed may ask it after the controller is gone.
    g_signal_connect_data (handler, "handle-ioctl", G_CALLBACK (onIoctl), answers, forget, GConnectFlags (0));
    g_signal_connect (handler, "handle-read", G_CALLBACK (leaveToThePty), nullptr);
    g_signal_connect (handler, "handle-write", G_CALLBACK (leaveToThePty), nullptr);
    return handler;
}
} // namespace emulated::detail
