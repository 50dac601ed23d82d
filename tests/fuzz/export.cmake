# The workbook reader on arbitrary bytes: the compound file and the BIFF8 records.
suite_fuzz_target(fuzz_workbook fuzz_workbook.cpp suite_export)
