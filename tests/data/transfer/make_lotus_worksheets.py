#!/usr/bin/env python3
"""Writes the Lotus 1-2-3 (.wk1, .wks) and Quattro Pro (.wq1) test worksheets.

No program on the build machines writes these DOS-era formats, so they are written here record
by record from the published WK1 file layout: every record is an opcode (16 bits), a length
(16 bits) and that many bytes, all little-endian. The worksheet carries the same rows as
partners-binary-source.csv, labels in Windows-1252, the date column as day serial numbers with a
date format.

    python3 make_lotus_worksheets.py   # writes partners-lotus.wk1, .wks and partners-quattro.wq1
"""
import csv
import datetime
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

BOF, EOF, RANGE, INTEGER, NUMBER, LABEL = 0x00, 0x01, 0x06, 0x0D, 0x0E, 0x0F
GENERAL = 0xFF          # unprotected, "special" format type, general
DATE_FORMAT = 0xF2      # unprotected, "special" format type, D1 (DD-MMM-YY)
FIXED_TWO = 0x82        # unprotected, fixed with two decimals


def record(opcode, payload=b""):
    return struct.pack("<HH", opcode, len(payload)) + payload


def cell_head(fmt, col, row):
    return struct.pack("<BHH", fmt, col, row)


def label(col, row, text):
    return record(LABEL, cell_head(GENERAL, col, row) + b"'" + text.encode("cp1252") + b"\0")


def number(col, row, value, fmt=FIXED_TWO):
    return record(NUMBER, cell_head(fmt, col, row) + struct.pack("<d", value))


def serial(iso):
    # Lotus counts 1 January 1900 as day 1 and keeps the nonexistent 29 February 1900.
    day = datetime.date.fromisoformat(iso)
    return (day - datetime.date(1899, 12, 30)).days


def worksheet(version, rows):
    body = [record(BOF, struct.pack("<H", version))]
    last_row, last_col = len(rows) - 1, max(len(r) for r in rows) - 1
    body.append(record(RANGE, struct.pack("<HHHH", 0, 0, last_col, last_row)))
    for r, cells in enumerate(rows):
        for c, value in enumerate(cells):
            if value == "":
                continue  # an empty cell has no record
            if r > 0 and c == 2:
                body.append(number(c, r, serial(value), DATE_FORMAT))
            elif r > 0 and c == 3:
                body.append(number(c, r, float(value)))
            else:
                body.append(label(c, r, value))
    body.append(record(EOF))
    return b"".join(body)


def main():
    with open(os.path.join(HERE, "partners-binary-source.csv"), encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    for name, version in (("partners-lotus.wk1", 0x0406), ("partners-lotus.wks", 0x0404),
                          ("partners-quattro.wq1", 0x5120)):
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(worksheet(version, rows))


if __name__ == "__main__":
    main()
