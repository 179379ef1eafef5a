#!/usr/bin/python3
"""Remakes the workbook corpus: the program's own files as other writers save them.

The originals (roster.xlsx, homeroom.xlsx) come from make-originals.mjs. For
each original this writes, beside it:

  <name>.openpyxl.xlsx     loaded and saved by openpyxl (notes become
                           xl/comments/comment1.xml with a VML drawing)
  <name>.libreoffice.xlsx  converted by LibreOffice Calc, headless
  <name>.xlsxwriter.xlsx   the values, merges, notes and sheet states read
                           with openpyxl and written anew by xlsxwriter
  <name>.inline.xlsx       the original with every shared string written
                           inline in its cell, and no shared-string part
  <name>.reordered.xlsx    openpyxl with the sheets in another order and
                           one extra sheet of unrelated notes

and roster.xls: the roster in the old Excel 97-2003 format (LibreOffice),
for the refusal that names that format.

Run with Debian's interpreter, from anywhere: /usr/bin/python3 make_corpus.py
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))
ORIGINALS = ["roster", "homeroom"]


def path(name):
    return os.path.join(HERE, name)


def by_openpyxl(src, dst):
    wb = openpyxl.load_workbook(src)
    wb.save(dst)


def by_libreoffice(src, dst, target="xlsx:Calc MS Excel 2007 XML"):
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "profile")
        out = os.path.join(tmp, "out")
        subprocess.run(
            [
                "libreoffice",
                f"-env:UserInstallation=file://{profile}",
                "--headless",
                "--convert-to",
                target,
                "--outdir",
                out,
                src,
            ],
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=180,
        )
        made = os.path.splitext(os.path.basename(src))[0] + os.path.splitext(dst)[1]
        shutil.copyfile(os.path.join(out, made), dst)


def by_xlsxwriter(src, dst):
    wb = openpyxl.load_workbook(src)
    out = xlsxwriter.Workbook(dst)
    date_format = out.add_format({"num_format": "yyyy-mm-dd"})
    for ws in wb.worksheets:
        sheet = out.add_worksheet(ws.title)
        if ws.sheet_state != "visible":
            sheet.hide()
        merged = {}
        for rng in ws.merged_cells.ranges:
            merged[(rng.min_row, rng.min_col)] = rng
        covered = set()
        for rng in merged.values():
            for r in range(rng.min_row, rng.max_row + 1):
                for c in range(rng.min_col, rng.max_col + 1):
                    if (r, c) != (rng.min_row, rng.min_col):
                        covered.add((r, c))
        for row in ws.iter_rows():
            for cell in row:
                r, c = cell.row, cell.column
                if (r, c) in covered:
                    continue
                value = cell.value
                fmt = date_format if cell.is_date else None
                rng = merged.get((r, c))
                if rng is not None:
                    sheet.merge_range(rng.min_row - 1, rng.min_col - 1, rng.max_row - 1, rng.max_col - 1, value, fmt)
                elif value is not None:
                    sheet.write(r - 1, c - 1, value, fmt)
                if cell.comment is not None:
                    sheet.write_comment(r - 1, c - 1, cell.comment.text)
    out.close()


SHARED = re.compile(r"<c ([^>]*?)t=\"s\"([^>]*)>\s*<v>([0-9]+)</v>\s*</c>")


def with_inline_strings(src, dst):
    with zipfile.ZipFile(src) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    sst = parts.pop("xl/sharedStrings.xml").decode("utf-8")
    items = re.findall(r"<si>(.*?)</si>", sst, flags=re.S)

    def inline(m):
        return f"<c {m.group(1)}t=\"inlineStr\"{m.group(2)}><is>{items[int(m.group(3))]}</is></c>"

    for name in list(parts):
        if re.match(r"xl/worksheets/sheet[0-9]+\.xml$", name):
            parts[name] = SHARED.sub(inline, parts[name].decode("utf-8")).encode("utf-8")
    rels = parts["xl/_rels/workbook.xml.rels"].decode("utf-8")
    rels = re.sub(r"<Relationship [^>]*Target=\"sharedStrings\.xml\"[^>]*/>", "", rels)
    parts["xl/_rels/workbook.xml.rels"] = rels.encode("utf-8")
    types = parts["[Content_Types].xml"].decode("utf-8")
    types = re.sub(r"<Override [^>]*PartName=\"/xl/sharedStrings\.xml\"[^>]*/>", "", types)
    parts["[Content_Types].xml"] = types.encode("utf-8")
    with zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


def reordered(src, dst):
    wb = openpyxl.load_workbook(src)
    guide = wb["작성 안내"]
    wb.move_sheet(guide, offset=-wb.index(guide))
    extra = wb.create_sheet("메모", 1)
    extra["A1"] = "회의 메모"
    extra["A2"] = "반 편성 회의: 12월 셋째 주"
    extra["B2"] = 3
    wb.active = 0
    wb.save(dst)


WRITERS = {
    "openpyxl": by_openpyxl,
    "libreoffice": by_libreoffice,
    "xlsxwriter": by_xlsxwriter,
    "inline": with_inline_strings,
    "reordered": reordered,
}


def main():
    for name in ORIGINALS:
        src = path(f"{name}.xlsx")
        for writer, make in WRITERS.items():
            dst = path(f"{name}.{writer}.xlsx")
            make(src, dst)
            print(f"{os.path.basename(dst)}: {os.path.getsize(dst)} bytes")
    by_libreoffice(path("roster.xlsx"), path("roster.xls"), "xls:MS Excel 97")
    print(f"roster.xls: {os.path.getsize(path('roster.xls'))} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
