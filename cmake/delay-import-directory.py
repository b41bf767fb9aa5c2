#!/usr/bin/env python3
"""The delay-import directory of a 64-bit Windows binary (PE32+).

The PE header's data directory 13 points at the table of delay-import
descriptors, one per delay-loaded DLL and a zeroed one at its end; Windows'
inspection tools list the delay-loaded DLLs from it. The toolchain's linker
lays the descriptors of its delay-import libraries out in .text, with the
end that hidlib/src/windows/DelayImportDirectoryEnd.cpp adds, but leaves the
directory empty.

  delay-import-directory.py fill FILE NM
      points the directory of FILE at its descriptors, found by their symbols
      (NM is the toolchain's nm), after checking that they lie one after the
      other up to the zeroed end; updates the header's checksum when it has
      one. A binary without delay imports is left as it is.
  delay-import-directory.py list FILE
      prints one line per DLL of the directory: "NAME FUNCTIONS", the DLL's
      name and how many of its functions the binary takes; exits 2 when the
      directory is empty.

Exits 3 when FILE is not what it should be, naming what is wrong.
"""
import struct
import subprocess
import sys

DELAY_IMPORT_DIRECTORY = 13
DESCRIPTOR = "<8I"  # attributes, name, module handle, IAT, INT, bound IAT, unload IAT, time stamp
DESCRIPTOR_BYTES = struct.calcsize(DESCRIPTOR)
ATTRIBUTE_RVA = 1  # the descriptor's fields are relative virtual addresses
PE32_PLUS = 0x20B
DESCRIPTOR_SYMBOL = "__DELAY_IMPORT_DESCRIPTOR_"
END_SYMBOL = "vxmDelayImportDirectoryEnd"


class Malformed(Exception):
    pass


class Image:
    """The headers of a PE32+ file and its sections, over its bytes."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise Malformed("no DOS header")
        (self.pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[self.pe:self.pe + 4] != b"PE\0\0":
            raise Malformed("no PE signature")
        sections, optional_bytes = struct.unpack_from("<H12xH", data, self.pe + 6)
        self.optional = self.pe + 24
        (magic,) = struct.unpack_from("<H", data, self.optional)
        if magic != PE32_PLUS:
            raise Malformed("not a 64-bit image (optional header magic 0x%x)" % magic)
        (self.image_base,) = struct.unpack_from("<Q", data, self.optional + 24)
        self.checksum_offset = self.optional + 64
        (directories,) = struct.unpack_from("<I", data, self.optional + 108)
        if directories <= DELAY_IMPORT_DIRECTORY:
            raise Malformed("only %d data directories" % directories)
        self.directory_offset = self.optional + 112 + 8 * DELAY_IMPORT_DIRECTORY
        self.sections = []
        table = self.optional + optional_bytes
        for index in range(sections):
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, table + 40 * index + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset, raw_size))

    def offset(self, rva, length=1):
        """The file offset of `length` bytes at `rva`, which the file must hold."""
        for start, size, raw_offset, raw_size in self.sections:
            if start <= rva and rva + length <= start + min(size, raw_size):
                return raw_offset + rva - start
        raise Malformed("RVA 0x%x is in no section's data" % rva)

    def directory(self):
        return struct.unpack_from("<II", self.data, self.directory_offset)

    def descriptor(self, rva):
        return struct.unpack_from(DESCRIPTOR, self.data, self.offset(rva, DESCRIPTOR_BYTES))

    def string(self, rva):
        start = self.offset(rva)
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("ascii")

    def thunks(self, rva):
        """How many entries the name table at rva has before its zero."""
        count = 0
        while struct.unpack_from("<Q", self.data, self.offset(rva + 8 * count, 8))[0] != 0:
            count += 1
        return count


def checksum(data, checksum_offset):
    """The PE checksum: the file's 16-bit words, with the checksum field as
    zero, summed with the carries folded back in, plus the file's length."""
    padded = bytes(data[:checksum_offset]) + b"\0\0\0\0" + bytes(data[checksum_offset + 4:])
    if len(padded) % 2:
        padded += b"\0"
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def symbols(nm, path):
    out = subprocess.run([nm, path], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3:
            yield fields[2], int(fields[0], 16)


def fill(path, nm):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    image = Image(data)
    descriptors, end = [], None
    for name, address in symbols(nm, path):
        if name.startswith(DESCRIPTOR_SYMBOL):
            descriptors.append(address - image.image_base)
        elif name == END_SYMBOL:
            end = address - image.image_base
    if not descriptors:
        return 0
    if end is None:
        raise Malformed("delay imports but no %s (DelayImportDirectoryEnd.cpp is not linked in)" % END_SYMBOL)
    descriptors.sort()
    first = descriptors[0]
    for index, rva in enumerate(descriptors + [end]):
        if rva != first + index * DESCRIPTOR_BYTES:
            raise Malformed("the descriptors do not lie one after the other up to their end (0x%x, expected 0x%x)"
                            % (rva, first + index * DESCRIPTOR_BYTES))
    for rva in descriptors:
        fields = image.descriptor(rva)
        if fields[0] != ATTRIBUTE_RVA:
            raise Malformed("the descriptor at 0x%x has attributes %d, not %d" % (rva, fields[0], ATTRIBUTE_RVA))
        image.string(fields[1])
    if any(image.descriptor(end)):
        raise Malformed("the end of the descriptors at 0x%x is not zero" % end)

    struct.pack_into("<II", data, image.directory_offset, first, (len(descriptors) + 1) * DESCRIPTOR_BYTES)
    (old_checksum,) = struct.unpack_from("<I", data, image.checksum_offset)
    if old_checksum != 0:
        struct.pack_into("<I", data, image.checksum_offset, checksum(data, image.checksum_offset))
    with open(path, "wb") as f:
        f.write(data)
    return 0


def listing(path):
    with open(path, "rb") as f:
        image = Image(f.read())
    rva, size = image.directory()
    if rva == 0 or size == 0:
        sys.stderr.write("delay-import-directory: %s: the delay-import directory is empty\n" % path)
        return 2
    if size % DESCRIPTOR_BYTES:
        raise Malformed("the directory's size %d is not a whole number of descriptors" % size)
    count = size // DESCRIPTOR_BYTES
    for index in range(count):
        fields = image.descriptor(rva + index * DESCRIPTOR_BYTES)
        if index == count - 1:
            if any(fields):
                raise Malformed("the directory's last descriptor is not zero")
            break
        if not any(fields):
            raise Malformed("a zero descriptor before the directory's end")
        if fields[0] != ATTRIBUTE_RVA:
            raise Malformed("a descriptor has attributes %d, not %d" % (fields[0], ATTRIBUTE_RVA))
        print("%s %d" % (image.string(fields[1]), image.thunks(fields[4])))
    return 0


def main():
    try:
        if len(sys.argv) == 4 and sys.argv[1] == "fill":
            return fill(sys.argv[2], sys.argv[3])
        if len(sys.argv) == 3 and sys.argv[1] == "list":
            return listing(sys.argv[2])
    except (Malformed, struct.error, ValueError, UnicodeDecodeError) as error:
        sys.stderr.write("delay-import-directory: %s: %s\n" % (sys.argv[2], error))
        return 3
    sys.stderr.write("usage: delay-import-directory.py fill FILE NM | list FILE\n")
    return 64


if __name__ == "__main__":
    sys.exit(main())
