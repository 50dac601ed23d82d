/*
 * Turns test documents and saved files into archived sessions. sessionsOfFile picks a reader by
 * the path's last four characters, lowercased. In a ".vkg" file each standard becomes its own
 * document and session, while an ".xls" workbook gives one session. Both paths go through
 * sessionOfDocument, which copies the facts, the absolute path, the standard fields and each row's
 * reading and time. Sessions are appended to the caller's vector, which is never cleared.
 */
#include "archive/session_sources.h"

#include <QFileInfo>
#include <limits>

#include "export/workbook_layouts.h"
#include "measure/test_document.h"
#include "protocol/standard_list.h"

namespace lumetra {

namespace {

QString absolute(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace

ArchivedSession sessionOfDocument(const gloss::TestDocument& document, const QString& filePath,
                                  const SessionFacts& facts) {
    ArchivedSession s;
    s.station = facts.station;
    s.operatorName = facts.operatorName;
    s.model = facts.model;
    s.version = facts.version;
    s.savedAt = facts.savedAt;
    s.filePath = absolute(filePath);
    // The key starts as the absolute path; sessionsOfFile adds "#n" for files with several
    // standards.
    s.documentKey = s.filePath;
    // Without a standard, the standard fields keep their ArchivedSession defaults.
    if (const gloss::StandardRecord* standard = document.standard()) {
        s.standardName = standard->name();
        s.standardValue = standard->reading();
        s.tolerance = standard->tolerance();
        s.standardTime = standard->time();
    }
    // When there is a standard it sits at row 0, so readings start at row 1: a count of 11 with a
    // standard gives 10 readings.
    for (int row = document.hasStandard() ? 1 : 0; row < document.count(); ++row) {
        const gloss::TestSample& sample = document.sample(row);
        s.readings.push_back({gloss::readingOf(sample), gloss::timeOf(sample)});
    }
    return s;
}

bool sessionsOfFile(const QString& path, const SessionFacts& facts, std::vector<ArchivedSession>& sessions,
                    QString& error) {
    const std::string file = path.toStdString();
    // The comparison ignores case, so "RUN.VKG" ends in ".vkg".
    const QString ending = path.right(4).toLower();
    // This works on a copy, so the model and version read from the file never reach the caller's
    // facts.
    SessionFacts own = facts;
    if (ending == QLatin1String(".vkg")) {
        gloss::StandardList list;
        gloss::TestFileSource source;
        const gloss::TestFileResult result = gloss::readTestFile(file, nullptr, list, nullptr, &source);
        // A file that reads but holds no standard also fails, with its own message.
        if (!result.ok() || list.count() == 0) {
            error = result.ok() ? QStringLiteral("the file holds no standard")
                                : QStringLiteral("the file cannot be read as a test data file");
            return false;
        }
        // Only when the caller gave no model, the file's version replaces the caller's version as
        // well.
        if (own.model.isEmpty()) {
            own.model = QString::fromStdString(source.model);
            own.version = QString::fromStdString(source.version);
        }
        for (int i = 0; i < list.count(); ++i) {
            gloss::TestDocument document;
            document.loadFromList(list, i, std::numeric_limits<int>::max());
            ArchivedSession s = sessionOfDocument(document, path, own);
            // A file with one standard keeps the bare path as its key; the third of three gets
            // "path#3".
            if (list.count() > 1)
                s.documentKey += QStringLiteral("#%1").arg(i + 1);
            sessions.push_back(std::move(s));
        }
        return true;
    }
    if (ending == QLatin1String(".xls")) {
        gloss::xls::TestWorkbookContent content;
        gloss::xls::WorkbookMessages messages;
        QString reason;
        // The engine's message, if any, becomes the error text when the read fails.
        messages.engineError = [&reason](const std::string& text) { reason = QString::fromStdString(text); };
        // Only a result of exactly 1 counts as success.
        if (gloss::xls::readTestWorkbook(file, gloss::xls::WorkbookInstrument{}, content, messages) != 1) {
            error = reason.isEmpty() ? QStringLiteral("the workbook cannot be read") : reason;
            return false;
        }
        // Only the model comes from the workbook; the version stays the caller's.
        if (own.model.isEmpty())
            own.model = QString::fromStdString(content.fileModel);
        gloss::TestDocument document;
        document.assign(content.standard, content.samples);
        sessions.push_back(sessionOfDocument(document, path, own));
        return true;
    }
    error = QStringLiteral("neither a test data file (.vkg) nor a workbook (.xls)");
    return false;
}

}  // namespace lumetra
