#include "SysfsDescription.h"

#include <cstdarg>
#include <cstdio>

namespace emulated::detail
{
namespace
{
constexpr int kBus = 1;
constexpr const char* kHostController = "0000:00:14.0"; // the PCI device of the root hub
constexpr int kHidrawMajor = 241;
constexpr int kUsbDeviceMajor = 189;
constexpr int kUsbDevicesPerBus = 128;

std::string format (const char* pattern, ...) __attribute__ ((format (printf, 1, 2)));

std::string format (const char* pattern, ...)
{
    char text[512];
    va_list arguments;
    va_start (arguments, pattern);
    std::vsnprintf (text, sizeof text, pattern, arguments);
    va_end (arguments);
    return text;
}

std::string hexText (const std::vector<unsigned char>& bytes)
{
    std::string text;
    for (const unsigned char byte : bytes)
        text += format ("%02X", unsigned (byte));
    return text;
}

// umockdev's description names devices below /sys.
std::string withoutSys (const std::string& syspath)
{
    return syspath.substr (4);
}
} // namespace

Plugging describePlugging (const HidrawProfile& profile, const std::string& rootHub, int port, const KernelNames& names)
{
    const unsigned vendor = profile.vendorId;
    const unsigned product = profile.productId;
    const unsigned bcd = profile.bcdDevice;
    const unsigned interfaceNumber = unsigned (profile.interfaceNumber);
    const std::string hidName = profile.manufacturer.empty() ? profile.product
                                                             : profile.manufacturer + " " + profile.product;
    Plugging p;
    p.port = port;
    p.usbDevice = rootHub + format ("/%d-%d", kBus, port);
    p.usbInterface = p.usbDevice + format ("/%d-%d:1.%u", kBus, port, interfaceNumber);
    p.hidDevice = p.usbInterface + format ("/0003:%04X:%04X.%04X", vendor, product, unsigned (names.hidInstance));
    p.hidraw = p.hidDevice + format ("/hidraw/hidraw%d", names.hidrawNumber);
    p.devnode = format ("/dev/hidraw%d", names.hidrawNumber);
    p.phys = format ("usb-%s-%d/input%u", kHostController, port, interfaceNumber);

    const std::string usbProduct = format ("E: PRODUCT=%x/%x/%x\n", vendor, product, bcd);
    const std::string usbDevice =
        "P: " + withoutSys (p.usbDevice) + "\n"
        + "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n" + usbProduct + "E: TYPE=0/0/0\n"
        + format ("E: BUSNUM=%03d\nE: DEVNUM=%03d\nE: DEVNAME=/dev/bus/usb/%03d/%03d\nE: MAJOR=%d\nE: MINOR=%d\n", kBus,
                  names.usbDeviceNumber, kBus, names.usbDeviceNumber, kUsbDeviceMajor,
                  (kBus - 1) * kUsbDevicesPerBus + names.usbDeviceNumber - 1)
        + format ("A: idVendor=%04x\nA: idProduct=%04x\nA: bcdDevice=%04x\n", vendor, product, bcd)
        + format ("A: busnum=%d\nA: devnum=%d\nA: devpath=%d\n", kBus, names.usbDeviceNumber, port)
        + "A: bNumInterfaces= 1\nA: bDeviceClass=00\nA: bConfigurationValue=1\nA: speed=12\n"
        + "A: manufacturer=" + profile.manufacturer + "\nA: product=" + profile.product + "\n";
    const std::string usbInterface =
        "P: " + withoutSys (p.usbInterface) + "\n"
        + "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=usbhid\nE: INTERFACE=3/0/0\n" + usbProduct
        + format ("E: TYPE=0/0/0\nE: MODALIAS=usb:v%04Xp%04Xd%04Xdc00dsc00dp00ic03isc00ip00in%02X\n", vendor, product,
                  bcd, interfaceNumber)
        + format ("A: bInterfaceNumber=%02x\nA: bAlternateSetting= 0\n", interfaceNumber)
        + "A: bInterfaceClass=03\nA: bInterfaceSubClass=00\nA: bInterfaceProtocol=00\nA: bNumEndpoints=02\n";
    const std::string hidDevice =
        "P: " + withoutSys (p.hidDevice) + "\n"
        + "E: SUBSYSTEM=hid\nE: DRIVER=hid-generic\n" + format ("E: HID_ID=0003:%08X:%08X\n", vendor, product)
        + "E: HID_NAME=" + hidName + "\nE: HID_PHYS=" + p.phys + "\nE: HID_UNIQ=\n"
        + format ("E: MODALIAS=hid:b0003g0001v%08Xp%08X\n", vendor, product)
        + "H: report_descriptor=" + hexText (profile.reportDescriptor) + "\n";
    const std::string hidraw =
        "P: " + withoutSys (p.hidraw) + "\n"
        + format ("N: hidraw%d\nE: SUBSYSTEM=hidraw\nE: DEVNAME=%s\nE: MAJOR=%d\nE: MINOR=%d\n", names.hidrawNumber,
                  p.devnode.c_str(), kHidrawMajor, names.hidrawNumber);
    p.descriptions = { usbDevice, usbInterface, hidDevice, hidraw };
    return p;
}
} // namespace emulated::detail
