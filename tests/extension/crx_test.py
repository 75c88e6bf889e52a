#!/usr/bin/env python3
"""The packed extension as Chromium reads it: a CRX3 whose signature verifies
against the public key it carries, whose ID is that key's, whose archive holds
the unpacked extension file for file, and whose ID is the one the host
manifests let start the bridge.

Usage: crx_test.py CRX UNPACKED_FOLDER HOST_MANIFESTS_HEADER
"""
import hashlib
import io
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib


def fields(data):
    """The length-delimited fields of a protobuf message, as (number, bytes)."""
    at = 0
    while at < len(data):
        key, at = varint(data, at)
        if key & 7 != 2:
            raise ValueError(f"field {key >> 3} is not length-delimited")
        size, at = varint(data, at)
        yield key >> 3, data[at:at + size]
        at += size


def varint(data, at):
    n = shift = 0
    while True:
        byte = data[at]
        at += 1
        n |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return n, at


def verifies(public_der, signature, signed):
    with tempfile.TemporaryDirectory() as d:
        paths = {name: os.path.join(d, name) for name in ("key.der", "sig", "data")}
        for name, content in (("key.der", public_der), ("sig", signature), ("data", signed)):
            with open(paths[name], "wb") as f:
                f.write(content)
        result = subprocess.run(["openssl", "dgst", "-sha256", "-keyform", "DER", "-verify",
                                 paths["key.der"], "-signature", paths["sig"], paths["data"]],
                                capture_output=True)
        return result.returncode == 0


def main(crx_path, unpacked, header):
    failures = []
    with open(crx_path, "rb") as f:
        crx = f.read()
    magic, version, header_size = crx[:4], *struct.unpack("<II", crx[4:12])
    if magic != b"Cr24" or version != 3:
        return [f"not a CRX3 file: {magic!r} version {version}"]
    proofs, signed_header = [], b""
    for number, payload in fields(crx[12:12 + header_size]):
        if number == 2:
            proof = dict(fields(payload))
            proofs.append((proof.get(1, b""), proof.get(2, b"")))
        elif number == 10000:
            signed_header = payload
    archive = crx[12 + header_size:]
    crx_id = dict(fields(signed_header)).get(1, b"")
    if len(proofs) != 1:
        return [f"{len(proofs)} RSA proofs, not one"]
    public_der, signature = proofs[0]
    if hashlib.sha256(public_der).digest()[:16] != crx_id:
        failures.append("the ID in the signed header is not the key's")
    signed = b"CRX3 SignedData\x00" + struct.pack("<I", len(signed_header)) + signed_header + archive
    if not verifies(public_der, signature, signed):
        failures.append("the signature does not verify against the key in the file")

    try:
        with zipfile.ZipFile(io.BytesIO(archive)) as z:
            packed = {name: z.read(name) for name in z.namelist()}
    except (zipfile.BadZipFile, zlib.error) as e:
        return failures + [f"the archive is not a zip: {e}"]
    on_disk = {}
    for root, _, files in os.walk(unpacked):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                on_disk[os.path.relpath(path, unpacked)] = f.read()
    if packed != on_disk:
        failures.append(f"the archive holds {sorted(packed)}, not the unpacked {sorted(on_disk)}")

    extension_id = "".join(chr(ord("a") + int(c, 16)) for c in crx_id.hex())
    with open(header, encoding="utf-8") as f:
        allowed = re.search(r'kChromiumExtensionId = "([a-p]{32})"', f.read())
    if not allowed or allowed.group(1) != extension_id:
        failures.append(f"the host manifests allow {allowed and allowed.group(1)}, "
                        f"the package is {extension_id}")
    return failures


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    problems = main(*sys.argv[1:])
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)
