# SPDX-License-Identifier: MIT
"""The program's version and banner as the build gives them: build/product.json,
written from cmake/product.cmake whenever a build is configured (`make`)."""
import json
import os

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_PATH = os.path.join(TOP, "build", "product.json")

if not os.path.exists(_PATH):
    raise SystemExit(f"{_PATH} is missing: configure a build first (make)")
with open(_PATH, encoding="ascii") as _file:
    _product = json.load(_file)

VERSION = _product["version"]
# The banner's own line, and the three lines every run starts with.
BANNER_LINE = _product["banner"]
BANNER = b"\r\n" + BANNER_LINE.encode("ascii") + b"\r\n\r\n"
