/*
 * Writes an archived session back out as a test data file. It builds one standard record from the
 * session's standard fields and one test record per reading, keeping their order, and assigns them
 * to a document. The document is then written with a source header whose version selects the file
 * layout.
 */
#include "archive/session_file.h"

#include "measure/samples.h"
#include "measure/test_data_file.h"
#include "measure/test_document.h"

namespace lumetra {

bool writeSessionFile(const ArchivedSession& session, const QString& path,
                      const std::string& fallbackVersion) {
    gloss::TestDocument document;
    gloss::StandardRecord standard = gloss::makeStandard(session.standardValue, session.standardTime);
    standard.setName(session.standardName);
    standard.setTolerance(session.tolerance);
    std::vector<gloss::TestRecord> tests;
    tests.reserve(session.readings.size());
    for (const ArchivedReading& r : session.readings) {
        gloss::TestRecord record = gloss::makeTest(r.value);
        record.setTime(r.time);
        tests.push_back(record);
    }
    document.assign(standard, std::move(tests));
    gloss::TestFileSource source;
    source.version = session.version.toStdString();
    // The version is tried in order: the session's own, then fallbackVersion, then "V8.00",
    // whichever testFileLayoutOf accepts first.
    if (!gloss::testFileLayoutOf(source.version))
        source.version = gloss::testFileLayoutOf(fallbackVersion) ? fallbackVersion : std::string("V8.00");
    source.model = session.model.toStdString();
    return document.writeFile(path.toStdString(), source).ok();
}

}  // namespace lumetra
