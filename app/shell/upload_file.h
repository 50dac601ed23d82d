#pragma once
// Reading a test data file for the upload commands: the standards (and
// records) of the file into the upload list, with the totals the progress
// dialog needs.
#include <QString>
#include <functional>

namespace gloss {
class StandardList;
}

namespace lumetra {

class InstrumentLink;

enum class UploadMode { Standards, StandardsWithRecords };

struct UploadFileTotals {
    int standards = 0;  // the number the file's header declares
    int frames = 0;     // 1 + records, summed over the standards read
};

enum class UploadFileResult { Ok, Unreadable, ModelMismatch };

using UploadFileReader = std::function<UploadFileResult(const QString& path, const InstrumentLink& link,
                                                        gloss::StandardList& list, UploadFileTotals& totals)>;

// The test data file reader of the measurement model, checked against the
// linked instrument's version and model.
UploadFileResult readUploadFile(const QString& path, const InstrumentLink& link, gloss::StandardList& list,
                                UploadFileTotals& totals);

}  // namespace lumetra
