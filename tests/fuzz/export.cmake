# The workbook reader on arbitrary bytes: the compound file and the BIFF8 records.
suite_fuzz_target(fuzz_workbook fuzz_workbook.cpp suite_export)
# The test page's workbook reading: the layout's cells turned into a standard,
# samples and dates, against no, a V7 and a V8 instrument.
suite_fuzz_target(fuzz_test_workbook fuzz_test_workbook.cpp suite_export)
# The .xlsx reader on arbitrary bytes: the zip archive, its XML and the cells.
suite_fuzz_target(fuzz_xlsx_workbook fuzz_xlsx_workbook.cpp suite_export)
