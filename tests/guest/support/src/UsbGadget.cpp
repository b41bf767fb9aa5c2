#include "gadget/UsbGadget.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace gadget
{
namespace
{
constexpr const char* kGadgets = "/sys/kernel/config/usb_gadget/";
constexpr const char* kEnglish = "strings/0x409";
constexpr const char* kFunction = "functions/hid.0";
constexpr const char* kConfiguration = "configs/c.1";
constexpr std::string_view kDescriptor = "report_desc";
constexpr const char* kUsb2 = "0x0200";
constexpr int kNoProtocol = 0; // neither keyboard nor mouse: no boot protocol

std::string hex4 (unsigned value)
{
    char text[8];
    std::snprintf (text, sizeof text, "0x%04x", value & 0xFFFFu);
    return text;
}

std::string readLine (const std::string& path)
{
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    return line;
}
} // namespace

std::string udcOfPort (int port)
{
    return "dummy_udc." + std::to_string (port - 1);
}

UsbGadget::UsbGadget (std::string name, const emulated::HidrawProfile& profile) : folder (kGadgets + name)
{
    std::string& error = failure;
    const auto directory = [&] (const std::string& relative)
    {
        const std::string path = relative.empty() ? folder : folder + "/" + relative;
        if (error.empty() && ::mkdir (path.c_str(), 0755) != 0 && errno != EEXIST)
            error = "mkdir " + path + ": " + std::strerror (errno);
    };
    const auto attribute = [&] (const std::string& relative, const std::string& text)
    {
        if (error.empty())
            write (relative, text, error);
    };
    directory ("");
    attribute ("idVendor", hex4 (profile.vendorId));
    attribute ("idProduct", hex4 (profile.productId));
    attribute ("bcdDevice", hex4 (profile.bcdDevice));
    attribute ("bcdUSB", kUsb2);
    directory (kEnglish);
    attribute (std::string (kEnglish) + "/manufacturer", profile.manufacturer);
    attribute (std::string (kEnglish) + "/product", profile.product);
    directory (kFunction);
    attribute (std::string (kFunction) + "/protocol", std::to_string (kNoProtocol));
    attribute (std::string (kFunction) + "/subclass", "0");
    // The HID function's length counts no report ID: the descriptor has none.
    attribute (std::string (kFunction) + "/report_length", std::to_string (profile.outputReportLength - 1));
    attribute (std::string (kFunction) + "/report_desc",
               std::string (profile.reportDescriptor.begin(), profile.reportDescriptor.end()));
    directory (kConfiguration);
    const std::string link = folder + "/" + kConfiguration + "/hid.0";
    if (error.empty() && ::symlink ((folder + "/" + kFunction).c_str(), link.c_str()) != 0 && errno != EEXIST)
        error = "symlink " + link + ": " + std::strerror (errno);
}

UsbGadget::~UsbGadget()
{
    std::string ignored;
    if (bound)
        unbind (ignored);
    // Taken apart in the reverse order of its making; configfs refuses
    // any other.
    ::unlink ((folder + "/" + kConfiguration + "/hid.0").c_str());
    for (const char* relative : { kConfiguration, kFunction, kEnglish })
        ::rmdir ((folder + "/" + relative).c_str());
    ::rmdir (folder.c_str());
}

bool UsbGadget::made (std::string& error) const
{
    error = failure;
    return failure.empty();
}

bool UsbGadget::setBcdDevice (uint16_t bcdDevice, std::string& error)
{
    return write ("bcdDevice", hex4 (bcdDevice), error);
}

bool UsbGadget::bind (const std::string& udc, std::string& error)
{
    if (! write ("UDC", udc, error))
        return false;
    bound = true;
    return true;
}

bool UsbGadget::unbind (std::string& error)
{
    // An empty line unbinds: the host sees the device leave its port.
    if (! write ("UDC", "", error))
        return false;
    bound = false;
    return true;
}

std::string UsbGadget::hidgDevnode() const
{
    // "MAJOR:MINOR" of the function's character device; the kernel names it by its minor.
    const std::string numbers = readLine (folder + "/" + kFunction + "/dev");
    const size_t colon = numbers.find (':');
    if (colon == std::string::npos)
        return {};
    return "/dev/hidg" + numbers.substr (colon + 1);
}

bool UsbGadget::write (const std::string& relative, const std::string& text, std::string& error) const
{
    const std::string path = folder + "/" + relative;
    const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = "open " + path + ": " + std::strerror (errno);
        return false;
    }
    // One write: configfs takes an attribute whole. Texts end with a line's
    // end, which configfs drops (an empty line unbinds); the descriptor is bytes.
    const bool binary = relative.size() >= kDescriptor.size()
                        && relative.compare (relative.size() - kDescriptor.size(), kDescriptor.size(), kDescriptor) == 0;
    const std::string bytes = binary ? text : text + "\n";
    const ssize_t written = ::write (fd, bytes.data(), bytes.size());
    const int why = errno;
    ::close (fd);
    if (written < 0)
    {
        error = "write " + path + ": " + std::strerror (why);
        return false;
    }
    return true;
}
} // namespace gadget
