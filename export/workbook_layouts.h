#pragma once
// The layout of the data sheet "Sheet1" that every workbook of the suite
// shares, and the three operations built on CExcel that write and read it:
//
//   (1, 1)  "<n> standards, <m> test samples" (texts 162 and 163; n is 0 or 1)
//   (2, 1)  text 184 "型号"     (2, 2)  the instrument model string
//   (3, 1)  text 188 "记录数"   (3, 2)  the number of records
//   (1, 9)  never written; read back as the test page's sample counter
//   row 5   the standard, when n is 1: name, date, 20°, "-", 60°, "-", 85°, "-", tolerance
//   rows 5 (no standard) or 6 on: one record per row: number, date, and per
//           angle its value and its difference against the standard
// Values "%1.2f", dates "%04d-%02d-%02d %02d:%02d:%02d", every cell text. With
// the model "tr300" the 20° and 85° columns hold "-"; without a standard every
// difference is "-".
//
// All three return 1 done / 0 failed and never throw; nothing half-written
// ever replaces a file (see CExcel).
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measure/samples.h"
#include "protocol/standard_list.h"

namespace gloss::xls {

// Texts of the layout in the user's language (UTF-8), "<r>" standing for the number.
struct WorkbookTexts {
    std::string standardsSummary = "<r>条标准样";  // 162
    std::string samplesSummary = "<r>条测试样";    // 163
    std::string modelLabel = "型号";               // 184
    std::string recordCountLabel = "记录数";       // 188
};

// What the operations show; empty functions show nothing.
struct WorkbookMessages {
    std::function<void(const std::string& text)> engineError;  // the engine's own reason
    std::function<void()> templateMissing;                     // text 32818, caption 32817
    std::function<void()> modelMismatch;                       // text 191
};

struct WorkbookWriteContext {
    std::string templatePath;  // "Template/Excel01*.xls" of the user's language
    std::string model;         // the instrument model string at the time of writing
    WorkbookTexts texts;
    WorkbookMessages messages;
};

// The linked instrument, for the checks of reading.
struct WorkbookInstrument {
    bool linked = false;
    std::string model;
    std::string version;
    std::uint32_t recordsPerStandard = 0;  // from the capacity answer
};

// The most records a standard may have: 10,000 with no instrument linked,
// 100 for a V6/V7 instrument, otherwise the instrument's capacity.
std::uint32_t workbookRecordLimit(const WorkbookInstrument& instrument);

// Template file names by language index (0 English, 1 Simplified, 2 Traditional Chinese).
std::string templateFileName(int languageIndex);

// One standard downloaded from the instrument (index into list) with all its records.
int writeInstrumentWorkbook(const StandardList& list, int index, const std::string& path,
                            const WorkbookWriteContext& context);

// The test page's current standard (or none) and its test samples in list order.
int writeTestWorkbook(const std::string& path, const StandardRecord* standard,
                      std::span<const TestRecord> samples, const WorkbookWriteContext& context);

// What reading a test workbook gives the test page. Times are LocalSeconds
// of the local date and time written in the cells.
struct TestWorkbookContent {
    bool cleared = false;  // the workbook opened: the page is cleared and loses its standard
    std::optional<StandardRecord> standard;  // all zero after a model mismatch
    std::vector<TestRecord> samples;         // in order; on a failure those read before it
    int sampleCounter = 0;                   // cell (1, 9); empty gives 0
    bool modelMismatch = false;              // text 191 was shown
    std::string fileModel;                   // cell (2, 2)
};

int readTestWorkbook(const std::string& path, const WorkbookInstrument& instrument,
                     TestWorkbookContent& content, const WorkbookMessages& messages);

// A date text "YYYY-MM-DD hh:mm:ss" as LocalSeconds. Text without a "-" after
// its first character, or whose numbers name no real instant of 1970-2099
// (a month 13, a 30th of February, a year before 1970), gives 0: the row is
// kept and shows 1970-01-01 00:00:00 rather than a shifted date.
LocalSeconds parseWorkbookDate(const std::string& text);

// A standard's name cell as the GBK bytes of a name (at most 6, whole
// characters only). A character GBK has no code for becomes '?', so the name
// shows where text was lost instead of closing up.
std::string workbookNameBytes(std::string_view utf8);

}  // namespace gloss::xls
