#!/usr/bin/env python3
"""Prints a program's icon groups in the order Windows counts them, and
whether their pictures are those of an icon file.

Usage: read-icon.py RES_FILE ICO_FILE
RES_FILE is a program's resources as `windres -i FILE -O res` writes them.
Windows counts a program's icon groups (RT_GROUP_ICON, 14) named ones
first, in name order, then numbered ones in number order: Explorer shows
the first; the framework gives its windows the first as their large icon
and the second as their small one (title bar, Alt+Tab). Each group lists
its pictures (each an RT_ICON, 3, resource) by width, height and bits per
pixel. Prints, for each group in that order, its name and one line a
picture:

  group 1
  picture 16x16 32 bits same

where the last word says whether the picture's bytes are those of the
picture of that size in ICO_FILE ("same"), other bytes ("differs") or that
ICO_FILE has none of that size ("extra"); then one line for each picture of
ICO_FILE that the group lacks:

  picture 24x24 32 bits missing

Exits 2 without an icon group, 3 if a file cannot be read as what it should be.
"""
import struct
import sys

from res_file import resources

RT_ICON = 3
RT_GROUP_ICON = 14

ICON_HEADER = "<HHH"  # reserved, type (1: icons), count
ICON_FILE_ENTRY = "<BBBBHHII"  # width, height, colours, reserved, planes, bits, bytes, offset
GROUP_ENTRY = "<BBBBHHIH"  # width, height, colours, reserved, planes, bits, bytes, RT_ICON number


def size_of(byte):
    """Widths and heights of 256 are written as 0."""
    return byte or 256


def entries(data, entry_format):
    reserved, kind, count = struct.unpack_from(ICON_HEADER, data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon directory (reserved %d, type %d)" % (reserved, kind))
    offset = struct.calcsize(ICON_HEADER)
    step = struct.calcsize(entry_format)
    for index in range(count):
        yield struct.unpack_from(entry_format, data, offset + index * step)


def icon_file_pictures(data):
    """{(width, height, bits): bytes} of an .ico file."""
    pictures = {}
    for width, height, _, _, _, bits, length, offset in entries(data, ICON_FILE_ENTRY):
        if offset + length > len(data):
            raise ValueError("a picture runs past the end of the file")
        pictures[(size_of(width), size_of(height), bits)] = data[offset:offset + length]
    return pictures


def group_order(name):
    """Named groups before numbered ones, each in their order."""
    return (1, name, "") if isinstance(name, int) else (0, 0, name.upper())


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: read-icon.py RES_FILE ICO_FILE\n")
        return 64
    with open(sys.argv[1], "rb") as res:
        data = res.read()
    with open(sys.argv[2], "rb") as ico:
        icon_file = ico.read()
    try:
        expected = icon_file_pictures(icon_file)
        entries_of_file = list(resources(data))
        groups = sorted(((name, body) for kind, name, body in entries_of_file if kind == RT_GROUP_ICON),
                        key=lambda group: group_order(group[0]))
        icons = {name: body for kind, name, body in entries_of_file if kind == RT_ICON}
        if not groups:
            sys.stderr.write("read-icon: no icon group (RT_GROUP_ICON)\n")
            return 2
        for name, group in groups:
            print("group %s" % name)
            found = set()
            for width, height, _, _, _, bits, length, number in entries(group, GROUP_ENTRY):
                key = (size_of(width), size_of(height), bits)
                picture = icons.get(number)
                if picture is None or len(picture) != length:
                    raise ValueError("picture %d of group %s is not in the file as listed" % (number, name))
                verdict = "extra" if key not in expected else ("same" if expected[key] == picture else "differs")
                print("picture %dx%d %d bits %s" % (key[0], key[1], bits, verdict))
                found.add(key)
            for key in sorted(set(expected) - found):
                print("picture %dx%d %d bits missing" % key)
    except (ValueError, struct.error) as error:
        sys.stderr.write("read-icon: %s\n" % error)
        return 3
    return 0


if __name__ == "__main__":
    sys.exit(main())
