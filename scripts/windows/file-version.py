#!/usr/bin/python3
"""Prints the version information a Windows program carries (what Explorer shows under
"Properties > Details"), one value a line:

    file-version.py PROGRAM.exe
    FILEVERSION 0.9.0.0
    PRODUCTVERSION 0.9.0.0
    FileVersion 0.9.0
    ProductVersion 0.9.0

The first two are the numbers of VS_FIXEDFILEINFO, the others the texts of its
StringFileInfo. Exits with status 1 when the program has no version information.
"""
import struct
import sys

FIXED_SIGNATURE = struct.pack("<I", 0xFEEF04BD)
ROOT_KEY = "VS_VERSION_INFO\0".encode("utf-16-le")


def fixed_versions(data):
    # VS_VERSIONINFO: wLength, wValueLength, wType, the key, padding to 32 bits, then
    # VS_FIXEDFILEINFO, which starts with its signature.
    key_at = data.find(ROOT_KEY)
    if key_at < 6:
        return {}
    at = key_at + len(ROOT_KEY)
    at += (4 - (at - (key_at - 6)) % 4) % 4
    if data[at:at + 4] != FIXED_SIGNATURE:
        return {}
    # dwSignature, dwStrucVersion, then the file and the product version, each as MS, LS.
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, at + 8)

    def text(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    return {"FILEVERSION": text(file_ms, file_ls), "PRODUCTVERSION": text(product_ms, product_ls)}


def string_value(data, key):
    """The value of a String structure (wLength, wValueLength, wType, szKey, padding, Value)
    inside the version information."""
    at = data.find((key + "\0").encode("utf-16-le"), max(data.find(ROOT_KEY), 0))
    if at < 6:
        return None
    start = at - 6
    _, value_length, _ = struct.unpack_from("<3H", data, start)
    value_at = at + 2 * (len(key) + 1)
    value_at += (4 - (value_at - start) % 4) % 4
    return data[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")


def main(path):
    with open(path, "rb") as program:
        data = program.read()
    values = fixed_versions(data)
    for key in ("FileVersion", "ProductVersion"):
        value = string_value(data, key)
        if value is not None:
            values[key] = value
    if not values:
        sys.exit(f"{path}: no version information")
    for key, value in values.items():
        print(key, value)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
