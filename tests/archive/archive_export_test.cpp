// Exports of archived sessions: a workbook read back by our own reader and by
// independent ones (FreeXL for ".xls", openpyxl for ".xlsx") holds every
// reading under the CSV's columns, and an export that does not finish leaves
// the previous file as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "archive/archive_csv.h"
#include "archive/archive_workbook.h"
#include "export/cexcel.h"
#include "tests/archive/archive_sessions.h"
#include "tests/common/suite_test_paths.h"
#include "tests/export/freexl_reader.h"

namespace lumetra::testing {
namespace {

const QString kTemplate = QString::fromStdString(suite_paths::templateDir() + "/Excel01_en.xls");

// Two sessions; the second's standard has a GBK name and its file a comma, which CSV must quote.
std::vector<ArchivedSession> sampleSessions() {
    std::vector<ArchivedSession> sessions = {
        archivedSession("P1", 50, {50.5f, 51.25f, 49.75f}, QStringLiteral("2026-03-02 08:00:00")),
        archivedSession("\xBA\xEC"
                        "1",
                        30, {31, 29.5f}, QStringLiteral("2026-03-03 09:30:00"), QStringLiteral("line-2"),
                        QStringLiteral("/data/red, batch 7.vkg"))};
    sessions[0].id = 7;
    sessions[1].id = 8;
    sessions[1].model = QStringLiteral("TR-300");
    return sessions;
}

// The heading and every reading's row, as the export writes them.
std::vector<QStringList> expectedRows(const std::vector<ArchivedSession>& sessions) {
    std::vector<QStringList> rows = {archiveColumnNames()};
    for (const ArchivedSession& s : sessions)
        for (std::size_t i = 0; i < s.readings.size(); ++i)
            rows.push_back(archiveSessionCells(s) + archiveReadingCells(i, s.readings[i]));
    return rows;
}

// The sheet's rows from the heading on, read with CExcel.
std::vector<QStringList> rowsReadBack(const QString& path, std::size_t count) {
    gloss::xls::CExcel book(path.toStdString(), "Sheet1");
    EXPECT_EQ(book.open(), 1) << book.lastError();
    std::vector<QStringList> rows;
    for (std::size_t r = 0; r < count; ++r) {
        QStringList row;
        for (int c = 0; c < int(archiveColumnNames().size()); ++c) {
            std::string text;
            if (book.getCell(kArchiveWorkbookHeadingRow + int(r), c, text) != 1)
                return rows;
            row << QString::fromStdString(text);
        }
        rows.push_back(row);
    }
    std::string past;
    EXPECT_EQ(book.getCell(kArchiveWorkbookHeadingRow + int(count), 0, past), 0) << "a row after the last";
    return rows;
}

std::vector<QStringList> rowsByFreeXl(const QString& path) {
    int error = 0;
    const auto sheets = gloss::xls::testing::readWithFreeXl(path.toStdString(), &error);
    EXPECT_TRUE(sheets.has_value()) << "FreeXL error " << error;
    std::vector<QStringList> rows;
    if (!sheets)
        return rows;
    const auto& cells = sheets->front().text;
    for (unsigned r = kArchiveWorkbookHeadingRow; r < sheets->front().rows; ++r) {
        QStringList row;
        for (unsigned c = 0; c < unsigned(archiveColumnNames().size()); ++c) {
            const auto found = cells.find({r, c});
            row << (found == cells.end() ? QString() : QString::fromStdString(found->second));
        }
        rows.push_back(row);
    }
    return rows;
}

// openpyxl prints the first sheet's rows from the heading on, a tab between cells.
std::vector<QStringList> rowsByOpenpyxl(const QString& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl\n"
                                 "sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                 "for row in sheet.iter_rows(min_row=%1, values_only=True):\n"
                                 "    print('\\t'.join('' if v is None else str(v) for v in row[:%2]))\n")
                      .arg(kArchiveWorkbookHeadingRow + 1)
                      .arg(archiveColumnNames().size()),
                  path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<QStringList> rows;
    for (const QString& line :
         QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        rows.push_back(line.split(u'\t'));
    return rows;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Names typed at other stations or on the meter reach the CSV as text, never
// as a spreadsheet formula; numbers, negative ones too, stay numbers.
TEST(ArchiveCsv, NamesThatStartLikeAFormulaAreWrittenAsText) {
    ArchivedSession s = archivedSession("=1+2", 50, {-0.5f}, QStringLiteral("2026-03-02 08:00:00"),
                                        QStringLiteral("@SUM(A1)"));
    s.operatorName = QStringLiteral("+cmd|' /C calc'!A0");
    const QString csv = QString::fromUtf8(archiveCsv({s}, {}));
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << csv.toStdString();
    const QString row = lines[1];
    EXPECT_TRUE(row.contains(QStringLiteral(",'@SUM(A1),'+cmd|' /C calc'!A0,"))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral(",'=1+2,"))) << row.toStdString();
    EXPECT_TRUE(row.endsWith(QStringLiteral(",-0.25,-0.50,9.50"))) << row.toStdString();
}

TEST(ArchiveWorkbook, EveryReadingReadsBackInBothFormats) {
    QTemporaryDir dir;
    const std::vector<ArchivedSession> sessions = sampleSessions();
    const std::vector<QStringList> expected = expectedRows(sessions);
    ASSERT_EQ(expected.size(), 1u + 5u);
    EXPECT_EQ(expected[5][6], QStringLiteral("红1"));  // the name decoded from its GBK bytes
    for (const char* name : {"sessions.xls", "sessions.XLSX"}) {
        const QString path = dir.filePath(QLatin1String(name));
        QString error;
        ASSERT_EQ(writeArchiveWorkbook(path, kTemplate, sessions, {}, error), ArchiveExportResult::Written)
            << error.toStdString();
        EXPECT_EQ(rowsReadBack(path, expected.size()), expected) << name;
        const bool xlsx = gloss::xls::hasXlsxEnding(path.toStdString());
        EXPECT_EQ(xlsx ? rowsByOpenpyxl(path) : rowsByFreeXl(path), expected) << name;
        // Above the heading the template's labels with the meters and the number of readings.
        gloss::xls::CExcel book(path.toStdString(), "Sheet1");
        ASSERT_EQ(book.open(), 1);
        std::string models, count;
        book.getCell(2, 2, models);
        book.getCell(3, 2, count);
        EXPECT_EQ(models, "TR-380, TR-300") << name;
        EXPECT_EQ(count, "5") << name;
    }
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("sessions.xls"))).size() > 0, true);
}

// Whatever stops an export, the file that was there stays as it was and
// nothing is left beside it; progress reports every reading once written.
TEST(ArchiveWorkbook, AnExportThatDoesNotFinishLeavesThePreviousFile) {
    QTemporaryDir dir;
    const QByteArray previous("the previous export\r\n");
    std::vector<ArchivedSession> large = {
        archivedSession("P1", 50, {}, QStringLiteral("2026-03-02 08:00:00"))};
    large[0].readings.assign(kArchiveWorkbookMaxReadings + 1, {{25, 50, 60}, 1000});
    const ArchiveExportProgress cancelAtOnce = [](std::size_t, std::size_t) { return false; };
    const ArchiveExportProgress cancelAtTheEnd = [](std::size_t done, std::size_t total) {
        return done < total;
    };
    struct Case {
        const char* what;
        const char* file;
        QString templatePath;
        std::vector<ArchivedSession> sessions;
        ArchiveExportProgress progress;
        ArchiveExportResult expected;
    };
    const Case cases[] = {
        {"cancelled workbook", "out.xls", kTemplate, sampleSessions(), cancelAtOnce,
         ArchiveExportResult::Cancelled},
        {"cancelled at the last reading", "out.xlsx", kTemplate, sampleSessions(), cancelAtTheEnd,
         ArchiveExportResult::Cancelled},
        {"cancelled CSV", "out.csv", {}, sampleSessions(), cancelAtTheEnd, ArchiveExportResult::Cancelled},
        {"no template",
         "out.xls",
         dir.filePath(QStringLiteral("none.xls")),
         sampleSessions(),
         {},
         ArchiveExportResult::Failed},
        {"more readings than a sheet holds", "out.xlsx", kTemplate, large, {}, ArchiveExportResult::TooLarge},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.file));
        QFile::remove(path);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(previous);
        }
        QString error;
        const ArchiveExportResult result =
            QString::fromLatin1(c.file).endsWith(QLatin1String(".csv"))
                ? writeArchiveCsv(path, c.sessions, c.progress)
                : writeArchiveWorkbook(path, c.templatePath, c.sessions, c.progress, error);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(fileBytes(path), previous) << c.what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << c.what;
        QFile::remove(path);
    }

    // Finished, it replaces the file, and progress saw every reading.
    const QString path = dir.filePath(QStringLiteral("out.xls"));
    std::size_t lastDone = 0, lastTotal = 0;
    QString error;
    EXPECT_EQ(writeArchiveWorkbook(
                  path, kTemplate, sampleSessions(),
                  [&](std::size_t done, std::size_t total) {
                      lastDone = done;
                      lastTotal = total;
                      return true;
                  },
                  error),
              ArchiveExportResult::Written);
    EXPECT_EQ(lastDone, 5u);
    EXPECT_EQ(lastTotal, 5u);
    EXPECT_NE(fileBytes(path), previous);
}

}  // namespace
}  // namespace lumetra::testing
