/*
 * Builds the inputs the workbook tests write and then compare against: one standard with fixed
 * readings, time and tolerance, a run of samples whose readings and times follow from their index,
 * and a write context that picks the template by language. The values here are the ones the
 * expected cell texts in the layout tests are worked out from.
 */
#pragma once
// Pages of test data to write as workbooks: a standard and its samples with
// known values and times.
#include <vector>

#include "export/workbook_layouts.h"
#include "measure/local_time.h"
#include "protocol/gbk_codec.h"
#include "tests/export/test_files.h"

namespace gloss::xls::testing {

// The name is stored as GBK bytes, so tests compare name() with another sampleStandard's name()
// rather than with the UTF-8 text.
inline StandardRecord sampleStandard(const std::string& utf8Name = "std") {
    StandardRecord s = makeStandard(Reading{88.4f, 92.5f, 97.1f}, toLocalSeconds(2024, 2, 29, 12, 0, 0));
    s.setName(gloss::utf8ToGbkFitting(utf8Name).bytes);
    s.setTolerance(2.5f);
    return s;
}

inline std::vector<TestRecord> sampleRecords(int count) {
    std::vector<TestRecord> records;
    for (int k = 0; k < count; ++k) {
        // Readings repeat every 50 samples and times step 61 s; for example k = 1 gives 81.1, 90.7
        // and 95.05, and k = 11 gives 671 s, that is 00:11:11.
        const float base = float(k % 50);
        records.push_back(makeTest(Reading{80.1f + base, 90.2f + base / 2, 95.3f - base / 4},
                                   toLocalSeconds(2024, 3, 1, 0, 0, 0) + LocalSeconds(k * 61)));
    }
    return records;
}

inline WorkbookWriteContext writeContext(const std::string& model, int language = 1) {
    WorkbookWriteContext context;
    context.templatePath = templatePath(templateFileName(language));
    context.model = model;
    // Language 1 keeps the texts WorkbookWriteContext starts with; the "<r>" in these texts is
    // where the count goes, as in "1 standard(s)".
    if (language == 0)
        context.texts = {"<r> standard(s)", "<r> test sample(s)", "Model", "Records"};
    if (language == 2)
        context.texts = {"<r>條標準樣", "<r>條測試樣", "型號", "記錄數"};
    return context;
}

}  // namespace gloss::xls::testing
