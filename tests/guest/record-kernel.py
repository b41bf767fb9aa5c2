#!/usr/bin/env python3
"""What the real kernel does on the controller's hidraw node, for the record
(docs/real-kernel-lane.md): run in the guest of the real-kernel lane as the
gadget bed's child, so that the controller is plugged in as a USB gadget.

  record-kernel.py FIFO unplug  sysfs and the ioctls, a report there and back,
                                then poll(), read() and write() as the bed
                                unplugs the controller, and the node that the
                                re-plug gives
  record-kernel.py - stall      write() to a controller that no longer reads

Prints what it saw, with times; it judges nothing."""
import array, errno, fcntl, glob, os, select, struct, sys, time

HIDIOCGRDESCSIZE = 0x80044801
HIDIOCGRAWINFO = 0x80084803
REPORT = bytes([0, 0xF2]) + bytes(63)  # report ID 0, then a finish poll


def say(text):
    print(f"{time.monotonic() - started:8.3f}  {text}", flush=True)


def wait_for_node(previous=()):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        nodes = [n for n in sorted(glob.glob("/dev/hidraw*")) if n not in previous]
        if nodes:
            return nodes[0]
        time.sleep(0.01)
    sys.exit("no hidraw node")


def describe(node):
    hid = os.path.realpath(f"/sys/class/hidraw/{os.path.basename(node)}/device")
    interface, usb = os.path.dirname(hid), os.path.dirname(os.path.dirname(hid))
    say(f"node {node}: hid device {hid}")
    for folder, names in ((usb, ["idVendor", "idProduct", "bcdDevice", "busnum", "devnum", "devpath", "speed",
                                 "bNumInterfaces", "manufacturer", "product", "serial"]),
                          (interface, ["bInterfaceNumber", "bInterfaceClass", "bInterfaceSubClass",
                                       "bInterfaceProtocol"])):
        for name in names:
            try:
                value = open(os.path.join(folder, name)).read().strip()
            except OSError as e:
                value = f"(absent: {errno.errorcode[e.errno]})"
            say(f"  {os.path.basename(folder)}/{name} = {value}")
    for line in open(os.path.join(hid, "uevent")):
        say(f"  hid uevent {line.strip()}")
    descriptor = open(os.path.join(hid, "report_descriptor"), "rb").read()
    say(f"  report_descriptor ({len(descriptor)} bytes, mode {oct(os.stat(os.path.join(hid, 'report_descriptor')).st_mode & 0o777)}) {descriptor.hex()}")
    st = os.stat(node)
    say(f"  {node} mode {oct(st.st_mode & 0o777)} uid {st.st_uid} gid {st.st_gid}")
    fd = os.open(node, os.O_RDWR)
    size = array.array("i", [0]); fcntl.ioctl(fd, HIDIOCGRDESCSIZE, size)
    info = bytearray(8); fcntl.ioctl(fd, HIDIOCGRAWINFO, info)
    bus, vendor, product = struct.unpack("<IHH", info)
    say(f"  HIDIOCGRDESCSIZE {size[0]}, HIDIOCGRAWINFO bustype {bus:#x} vendor {vendor:#06x} product {product:#06x}")
    return fd


def exchange(fd, what):
    begun = time.monotonic()
    written = os.write(fd, REPORT)
    poller = select.poll(); poller.register(fd, select.POLLIN)
    events = poller.poll(5000)
    answer = os.read(fd, 256) if events else b""
    say(f"{what}: write() took {written} bytes; read() gave {len(answer)} bytes "
        f"({answer[:4].hex()}...) after {1000 * (time.monotonic() - begun):.1f} ms")


def unplug(fifo):
    node = wait_for_node()
    fd = describe(node)
    exchange(fd, "a report there and back")
    exchange(fd, "and another")
    with open(fifo, "w") as control:
        control.write("unplug\n")
    say("told the bed to unplug")
    poller = select.poll(); poller.register(fd, select.POLLIN | select.POLLERR | select.POLLHUP)
    events = poller.poll(20000)
    names = [n for n in ("POLLIN", "POLLERR", "POLLHUP", "POLLNVAL") if events and events[0][1] & getattr(select, n)]
    say(f"poll() at the unplug: {'|'.join(names) or 'nothing within 20 s'}")
    for attempt in ("read()", "read() again"):
        try:
            got = os.read(fd, 256)
            say(f"{attempt} at the unplug: returned {len(got)} bytes")
        except OSError as e:
            say(f"{attempt} at the unplug: -1 {errno.errorcode[e.errno]}")
    try:
        os.write(fd, REPORT)
        say("write() after the unplug: succeeded")
    except OSError as e:
        say(f"write() after the unplug: -1 {errno.errorcode[e.errno]}")
    while os.path.exists(node):
        time.sleep(0.01)
    say(f"{node} left /dev")
    try:
        os.open(node, os.O_RDWR)
    except OSError as e:
        say(f"open() of the gone node: {errno.errorcode[e.errno]}")
    os.close(fd)
    with open(fifo, "w") as control:
        control.write("plug\n")
    say("told the bed to plug it in again")
    again = wait_for_node()
    say(f"plugged in again as {again}")
    fd = describe(again)
    exchange(fd, "a report there and back on the new node")
    os.close(fd)


def stall():
    node = wait_for_node()
    fd = os.open(node, os.O_RDWR)
    exchange(fd, "the last report the controller reads")
    for number in range(1, 8):
        begun = time.monotonic()
        try:
            os.write(fd, REPORT)
            outcome = "succeeded"
        except OSError as e:
            outcome = f"-1 {errno.errorcode[e.errno]}"
        say(f"write() {number} after the controller stopped reading: {outcome} after {time.monotonic() - begun:.3f} s")
    os.close(fd)


started = time.monotonic()
if sys.argv[2] == "unplug":
    unplug(sys.argv[1])
else:
    stall()
