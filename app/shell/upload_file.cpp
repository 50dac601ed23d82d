/*
 * Reads a test data file for upload through the measurement model's reader, maps its outcome to
 * the three upload results, and clamps the totals to fit an int.
 */
#include "app/shell/upload_file.h"

#include <QFile>

#include "link/instrument_link.h"
#include "measure/test_data_file.h"

namespace lumetra {

UploadFileResult readUploadFile(const QString& path, const InstrumentLink& link, gloss::StandardList& list,
                                UploadFileTotals& totals) {
    // The instrument is checked only when the link is up; when it is not, null is passed and no
    // instrument check takes place.
    gloss::LinkedInstrument linked{link.version().toStdString(), link.model().toStdString(), link.capacity()};
    gloss::TestFileTotals fileTotals;
    gloss::TestFileResult result = gloss::readTestFile(
        QFile::encodeName(path).toStdString(), link.isLinked() ? &linked : nullptr, list, &fileTotals);
    // A mismatch is tested first so that it gets its own result rather than Unreadable.
    if (result.isInstrumentMismatch())
        return UploadFileResult::ModelMismatch;
    if (!result.ok())
        return UploadFileResult::Unreadable;
    // Clamped to 1 << 30 before the cast to int: a declared count of 4,000,000,000 becomes
    // 1,073,741,824.
    totals.standards = int(std::min<std::uint32_t>(fileTotals.announcedStandards, 1u << 30));
    totals.frames = int(std::min<std::uint32_t>(fileTotals.frames, 1u << 30));
    return UploadFileResult::Ok;
}

}  // namespace lumetra
