"""The entries of a Windows resource file, as `windres -i FILE -O res` writes
them: a header (data size, header size, type, name, ...) and the data of
each, on four-byte boundaries. Shared by read-manifest.py and read-icon.py.
"""
import struct


def read_id(header, offset):
    """A type or name of a .res entry: an ordinal or a UTF-16 string."""
    (first,) = struct.unpack_from("<H", header, offset)
    if first == 0xFFFF:
        (ordinal,) = struct.unpack_from("<H", header, offset + 2)
        return ordinal
    end = offset
    while struct.unpack_from("<H", header, end)[0] != 0:
        end += 2
    return header[offset:end].decode("utf-16-le")


def resources(data):
    """(type, name, bytes) of each entry of a .res file."""
    offset = 0
    while offset + 8 <= len(data):
        size, header_size = struct.unpack_from("<II", data, offset)
        if header_size < 16 or offset + header_size + size > len(data):
            raise ValueError("a resource entry runs past the end of the file")
        header = data[offset:offset + header_size]
        kind = read_id(header, 8)
        name_offset = 12 if isinstance(kind, int) else 8 + 2 * (len(kind) + 1)
        name = read_id(header, name_offset)
        yield kind, name, data[offset + header_size:offset + header_size + size]
        offset = (offset + header_size + size + 3) & ~3
