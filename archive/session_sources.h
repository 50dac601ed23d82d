#pragma once
// Sessions for the archive, from the test page's rows or from the files the
// page saves: a test data file (each of its standards is a session) or a
// workbook.
#include <QString>
#include <vector>

#include "archive/archived_session.h"

namespace gloss {
class TestDocument;
}

namespace lumetra {

// What the rows do not say: where, by whom, with which meter, which file, when.
struct SessionFacts {
    QString station;
    QString operatorName;
    QString model;  // empty: the file's own, when it records one
    QString version;
    QDateTime savedAt;
};

ArchivedSession sessionOfDocument(const gloss::TestDocument& document, const QString& filePath,
                                  const SessionFacts& facts);

// Every session of a ".vkg" or ".xls" file; false with error when it cannot be read.
bool sessionsOfFile(const QString& path, const SessionFacts& facts, std::vector<ArchivedSession>& sessions,
                    QString& error);

}  // namespace lumetra
