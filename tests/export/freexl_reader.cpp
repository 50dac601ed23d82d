/*
 * Opens a workbook with FreeXL and copies each worksheet's name, dimensions and cell contents into
 * FreeXlSheet values. Text cells are copied as they are, and integer and double cells are printed
 * with %d and %g. The handle stays open from freexl_open to the single freexl_close. One return
 * code, rc, carries the first failure out of every loop, so any failing call ends the walk and the
 * function returns nullopt with that code in error.
 */
#include "tests/export/freexl_reader.h"

#include <freexl.h>

#include <cstdio>

namespace gloss::xls::testing {

std::optional<std::vector<FreeXlSheet>> readWithFreeXl(const std::string& path, int* error) {
    const void* handle = nullptr;
    int rc = freexl_open(path.c_str(), &handle);
    if (rc != FREEXL_OK) {
        if (error)
            *error = rc;
        return std::nullopt;
    }
    std::vector<FreeXlSheet> sheets;
    unsigned count = 0;
    rc = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    // A failed sheet count leaves rc set, so this loop never runs and the function ends with
    // nullopt below.
    for (unsigned s = 0; s < count && rc == FREEXL_OK; ++s) {
        FreeXlSheet sheet;
        const char* name = nullptr;
        rc = freexl_get_worksheet_name(handle, s, &name);
        if (rc == FREEXL_OK)
            rc = freexl_select_active_worksheet(handle, s);
        unsigned short columns = 0;
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(handle, &sheet.rows, &columns);
        // A null name becomes the empty string.
        sheet.name = name ? name : "";
        sheet.columns = columns;
        for (unsigned r = 0; r < sheet.rows && rc == FREEXL_OK; ++r) {
            for (unsigned c = 0; c < sheet.columns && rc == FREEXL_OK; ++c) {
                FreeXL_CellValue v;
                rc = freexl_get_cell_value(handle, r, c, &v);
                if (rc != FREEXL_OK)
                    break;
                char buf[64];
                switch (v.type) {
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                        sheet.text[{r, c}] = v.value.text_value;
                        break;
                    case FREEXL_CELL_INT:
                        std::snprintf(buf, sizeof buf, "%d", v.value.int_value);
                        sheet.text[{r, c}] = buf;
                        break;
                    case FREEXL_CELL_DOUBLE:
                        // %g keeps six significant digits, so 51.26 prints as "51.26" and
                        // 1234567.0 as "1.23457e+06".
                        std::snprintf(buf, sizeof buf, "%g", v.value.double_value);
                        sheet.text[{r, c}] = buf;
                        break;
                    // Cells of other types, such as empty ones, get no entry in text.
                    default:
                        break;
                }
            }
        }
        sheets.push_back(std::move(sheet));
    }
    freexl_close(handle);
    if (rc != FREEXL_OK) {
        if (error)
            *error = rc;
        return std::nullopt;
    }
    return sheets;
}

}  // namespace gloss::xls::testing
