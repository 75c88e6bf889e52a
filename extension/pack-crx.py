#!/usr/bin/env python3
"""Packs the Chromium extension folder into a CRX3 file signed with the
project's key, so the package can hand Chromium a packed extension whose ID
never changes. Signing goes through the openssl program, so nothing beyond
Python's own library is needed.

Usage: pack-crx.py KEY.pem FOLDER OUT.crx
       pack-crx.py --id KEY.pem [MANIFEST]
           prints the extension ID of the key; with MANIFEST, fails unless
           the manifest's "key" is the key's public half
"""
import base64
import hashlib
import io
import json
import os
import struct
import subprocess
import sys
import tempfile
import zipfile


def public_key_der(key_path):
    return subprocess.run(["openssl", "pkey", "-in", key_path, "-pubout", "-outform", "DER"],
                          check=True, capture_output=True).stdout


def crx_id(public_der):
    return hashlib.sha256(public_der).digest()[:16]


def extension_id(public_der):
    # Chromium writes the first 16 bytes of the key's hash as letters a to p.
    return "".join(chr(ord("a") + int(c, 16)) for c in crx_id(public_der).hex())


def folder_zip(folder):
    # Fixed order, times and modes: the same folder gives the same bytes.
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(root, name)
                info = zipfile.ZipInfo(os.path.relpath(path, folder), (1980, 1, 1, 0, 0, 0))
                info.external_attr = 0o644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read())
    return out.getvalue()


def field(number, payload):
    # A length-delimited protobuf field; the numbers here fit the varint helper.
    return varint(number << 3 | 2) + varint(len(payload)) + payload


def varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def sign(key_path, data):
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        return subprocess.run(["openssl", "dgst", "-sha256", "-sign", key_path, f.name],
                              check=True, capture_output=True).stdout


def pack(key_path, folder, out_path):
    public_der = public_key_der(key_path)
    archive = folder_zip(folder)
    # SignedData { crx_id = 1 }
    signed_header = field(1, crx_id(public_der))
    signature = sign(key_path, b"CRX3 SignedData\x00" + struct.pack("<I", len(signed_header)) +
                     signed_header + archive)
    # CrxFileHeader { sha256_with_rsa = 2 { public_key = 1, signature = 2 },
    #                 signed_header_data = 10000 }
    header = field(2, field(1, public_der) + field(2, signature)) + field(10000, signed_header)
    with open(out_path, "wb") as f:
        f.write(b"Cr24" + struct.pack("<II", 3, len(header)) + header + archive)


def main(argv):
    if len(argv) in (3, 4) and argv[1] == "--id":
        public_der = public_key_der(argv[2])
        if len(argv) == 4:
            with open(argv[3], encoding="utf-8") as f:
                key = json.load(f).get("key", "")
            if base64.b64decode(key) != public_der:
                print(f"{argv[3]}: its \"key\" is not the public half of {argv[2]}",
                      file=sys.stderr)
                return 1
        print(extension_id(public_der))
        return 0
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    pack(argv[1], argv[2], argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
