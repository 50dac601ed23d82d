// Writes a test workbook as ".xlsx" in each language (en.xlsx, zh.xlsx,
// tw.xlsx in OUTPUT_FOLDER) for check_xlsx_with_openpyxl.py: a standard named
// "标样1" and 12 samples, model "TR-380".
// Usage: write_xlsx_samples TEMPLATE_FOLDER OUTPUT_FOLDER
#include <cstdio>
#include <string>

#include "export/workbook_layouts.h"
#include "measure/local_time.h"
#include "protocol/gbk_codec.h"

using namespace gloss;
using namespace gloss::xls;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE_FOLDER OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // The one standard goes into all three books, with its name given as the GBK bytes that
    // utf8ToGbkFitting makes of the UTF-8 text.
    StandardRecord standard =
        makeStandard(Reading{88.4f, 92.5f, 97.1f}, toLocalSeconds(2024, 2, 29, 12, 0, 0));
    standard.setName(utf8ToGbkFitting("标样1").bytes);
    standard.setTolerance(2.5f);
    std::vector<TestRecord> records;
    // Samples are 61 seconds apart from midnight on 1 March 2024, and the first value rises by one
    // each time: sample 11 reads 91.1 at 00:11:11, since 11 × 61 s = 671 s.
    for (int k = 0; k < 12; ++k)
        records.push_back(makeTest(Reading{80.1f + float(k), 90.2f, 95.3f},
                                   toLocalSeconds(2024, 3, 1, 0, 0, 0) + LocalSeconds(k * 61)));
    const std::pair<int, const char*> books[] = {{0, "en.xlsx"}, {1, "zh.xlsx"}, {2, "tw.xlsx"}};
    for (const auto& [language, file] : books) {
        WorkbookWriteContext context;
        context.templatePath = std::string(argv[1]) + "/" + templateFileName(language);
        context.model = "TR-380";
        // Only languages 0 and 2 set their own texts; language 1 keeps the texts a new
        // WorkbookWriteContext has.
        if (language == 0)
            context.texts = {"<r> standard(s)", "<r> test sample(s)", "Model", "Records"};
        if (language == 2)
            context.texts = {"<r>條標準樣", "<r>條測試樣", "型號", "記錄數"};
        const std::string path = std::string(argv[2]) + "/" + file;
        // writeTestWorkbook gives 1 on success; any other result ends the run with status 1, and
        // the books already written stay in place.
        if (writeTestWorkbook(path, &standard, records, context) != 1) {
            std::fprintf(stderr, "%s: not written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
