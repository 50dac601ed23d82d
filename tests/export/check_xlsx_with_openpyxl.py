#!/usr/bin/env python3
"""Reads the .xlsx workbooks we write with openpyxl, an independent reader:
every cell's text, the template's layout in each language (title merged over
the data columns, fonts, the heading row's fill and borders, column widths,
row heights) and the sheets.

Usage: check_xlsx_with_openpyxl.py WRITE_XLSX_SAMPLES TEMPLATE_FOLDER
"""
import subprocess
import sys
import tempfile

import openpyxl

LANGUAGES = {
    "en.xlsx": ("Gloss Test Data", "1 standard(s), 12 test sample(s)", "Model", "Records", "Arial",
                ["Name / No.", "Test time", "20°", "20° diff.", "60°", "60° diff.", "85°", "85° diff.", "Tolerance"]),
    "zh.xlsx": ("光泽度测试数据", "1条标准样, 12条测试样", "型号", "记录数", "宋体",
                ["名称/序号", "测试时间", "20度", "20度差值", "60度", "60度差值", "85度", "85度差值", "容差"]),
    "tw.xlsx": ("光澤度測試資料", "1條標準樣, 12條測試樣", "型號", "記錄數", "新細明體",
                ["名稱/序號", "測試時間", "20度", "20度差值", "60度", "60度差值", "85度", "85度差值", "容差"]),
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def near(a, b, slack):
    return a is not None and abs(a - b) <= slack


def check_book(path, title, summary, model_label, records_label, font, headings):
    book = openpyxl.load_workbook(path)
    check(book.sheetnames == ["Sheet1", "Sheet2"], f"{path}: sheets {book.sheetnames}")
    sheet = book["Sheet1"]
    cell = lambda ref: sheet[ref].value
    check(cell("A1") == title, f"{path}: title {cell('A1')!r}")
    check("A1:I1" in [str(r) for r in sheet.merged_cells.ranges], f"{path}: merged {sheet.merged_cells.ranges}")
    check(cell("B2") == summary, f"{path}: summary {cell('B2')!r}")
    check((cell("B3"), cell("C3"), cell("B4"), cell("C4")) == (model_label, "TR-380", records_label, "12"),
          f"{path}: model and count {(cell('B3'), cell('C3'), cell('B4'), cell('C4'))}")
    check([sheet.cell(5, c).value for c in range(1, 10)] == headings, f"{path}: headings")
    standard = [sheet.cell(6, c).value for c in range(1, 10)]
    check(standard == ["标样1", "2024-02-29 12:00:00", "88.40", "-", "92.50", "-", "97.10", "-", "2.50"],
          f"{path}: standard row {standard}")
    for k in range(12):
        row = [sheet.cell(7 + k, c).value for c in range(1, 9)]
        minute, second = divmod(k * 61, 60)
        expected = [str(k + 1), f"2024-03-01 00:{minute:02d}:{second:02d}", f"{80.1 + k - 88.4 + 88.4:.2f}",
                    f"{80.1 + k - 88.4:.2f}", "90.20", f"{90.2 - 92.5:.2f}", "95.30", f"{95.3 - 97.1:.2f}"]
        check(row == expected, f"{path}: record {k + 1}: {row} != {expected}")
        check(all(sheet.cell(7 + k, c).data_type == "s" for c in range(1, 9)), f"{path}: record {k + 1} not text")
    check(sheet.max_row == 18, f"{path}: {sheet.max_row} rows")

    # The template's formats.
    check(sheet["A1"].font.name == font and sheet["A1"].font.b and near(sheet["A1"].font.sz, 16, 0.01),
          f"{path}: title font {sheet['A1'].font.name} {sheet['A1'].font.sz}")
    check(sheet["A1"].alignment.horizontal == "center", f"{path}: title alignment")
    heading = sheet["C5"]
    check(heading.font.b and heading.font.name == font, f"{path}: heading font")
    check(heading.fill.fill_type == "solid" and heading.fill.fgColor.rgb.endswith("99CCFF"),
          f"{path}: heading fill {heading.fill.fill_type} {heading.fill.fgColor.rgb}")
    check(all(getattr(heading.border, side).style == "thin" for side in ("left", "right", "top", "bottom")),
          f"{path}: heading borders")
    data = sheet["C7"]
    check(data.font.name == font and near(data.font.sz, 10, 0.01) and not data.font.b, f"{path}: data font")
    check(data.alignment.horizontal == "center" and data.number_format == "General", f"{path}: data format")
    check(sheet["C3"].alignment.horizontal == "left", f"{path}: value alignment")
    # libxlsxwriter stores a width of n characters with its padding: n + 0.71.
    widths = {}
    for dimension in sheet.column_dimensions.values():  # one entry per range of columns
        for column in range(dimension.min, dimension.max + 1):
            widths[openpyxl.utils.get_column_letter(column)] = dimension.width
    expected = dict(A=11, B=20, C=10, D=10, E=10, F=10, G=10, H=10, I=10, J=8)
    check(all(near(widths.get(k), v + 0.71, 0.02) for k, v in expected.items()), f"{path}: widths {widths}")
    check(near(sheet.row_dimensions[1].height, 30, 0.01) and near(sheet.row_dimensions[5].height, 20, 0.01),
          f"{path}: row heights {sheet.row_dimensions[1].height} {sheet.row_dimensions[5].height}")
    check(sheet.page_setup.orientation == "landscape" and str(sheet.page_setup.paperSize) == "9",
          f"{path}: page setup {sheet.page_setup.orientation} {sheet.page_setup.paperSize}")
    check(book["Sheet2"].max_row == 1 and book["Sheet2"]["A1"].value is None, f"{path}: Sheet2 not empty")


def main():
    writer, templates = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([writer, templates, folder], check=True)
        for name, expected in LANGUAGES.items():
            check_book(f"{folder}/{name}", *expected)
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(LANGUAGES)} workbooks read, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
