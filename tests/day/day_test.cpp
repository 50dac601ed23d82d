// A technician's day with Lumetra's real main window, pages, dialogs and link
// against a simulated V7 "TR-380" meter: linking and calibrating, measuring
// against a standard added to the library, saving as a test data file and a
// workbook, opening the workbook again, the print preview and the PDF report,
// the device data page's memory read, its records and the export wizard, a
// meter unplugged during a read, the library's search, current standard and
// sending to the meter, and the configuration a second start opens with.
// Each step checks what the user sees and what is on disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "archive/page/archive_page.h"
#include "browser/my_list_box.h"
#include "browser/page_browser.h"
#include "export/workbook_layouts.h"
#include "measure/test_data_file.h"
#include "measure/ui/page_gloss.h"
#include "measure/ui/test_tool.h"
#include "protocol/standard_list.h"
#include "standards/page/page_standbase.h"
#include "tests/day/day_station.h"
#include "tests/export/freexl_reader.h"
#include "ui/ini_file.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace {

using lumetra::uiText;

// Twenty manual readings around the standard; the seventh is out of tolerance at 60°.
std::vector<gloss::Reading> manualReadings() {
    std::vector<gloss::Reading> readings;
    for (int i = 0; i < 20; ++i) {
        const float d = float(i % 5) * 0.2f - 0.4f;
        readings.push_back({40.0f + d, i == 6 ? 66.0f : 60.0f + d, 80.0f - d});
    }
    return readings;
}

std::vector<gloss::Reading> timedReadings() {
    std::vector<gloss::Reading> readings;
    for (int i = 0; i < 10; ++i) readings.push_back({40.1f, 60.0f + float(i % 3) * 0.3f, 79.9f});
    return readings;
}

class TechniciansDay : public ::testing::Test {
protected:
    TechniciansDay() : station(day::v7MeterOptions()) {}

    QString path(const char* name) const { return station.file(QLatin1String(name)); }
    lumetra::MainWindow& window() { return station.window(); }

    // 1. An empty library and a configuration naming only the meter's port;
    // the meter links; the calibration offered is skipped, then the meter is
    // calibrated once from the menu.
    void linkAndCalibrate() {
        ASSERT_TRUE(station.start());
        EXPECT_EQ(window().size(), QSize(580, 430)) << "the first start's size";
        EXPECT_EQ(station.library().lineCount(), 0);
        ASSERT_TRUE(station.waitLinked());
        EXPECT_EQ(window().statusPart(2)->text(), QStringLiteral("TR-380"));
        EXPECT_EQ(window().statusPart(3)->text(), QStringLiteral("通过USB连接"));
        ASSERT_TRUE(station.skipCalibration());
        QString result;
        ASSERT_TRUE(station.calibrate(&result));
        EXPECT_EQ(result, uiText(lumetra::text::kCalibrationDone));
        EXPECT_EQ(station.testPage().viewState(), 1);
        EXPECT_TRUE(station.testPage().testTool().isVisible());
    }

    // 2. A standard collected and added to the library, 20 manual and 10
    // timed readings, one marked; saved as a test data file and a workbook.
    void measureAndSave() {
        ASSERT_TRUE(station.showGloss());  // the first start shows reflectance
        ASSERT_TRUE(station.collectStandard({40.0f, 60.0f, 80.0f}));
        ASSERT_TRUE(station.addStandardToLibrary());
        EXPECT_EQ(station.prompts().last(), uiText(lumetra::text::kLibrarySaved));
        ASSERT_TRUE(station.manualReadings(manualReadings()));
        ASSERT_TRUE(station.timedRun(timedReadings()));
        const day::PageView view = station.pageView();
        ASSERT_EQ(view.rows, 31);
        EXPECT_EQ(view.markedRows, 1);
        EXPECT_TRUE(view.cells.contains(QStringLiteral("66.0"))) << view.cells.join(u' ').toStdString();
        EXPECT_TRUE(view.cells.contains(QStringLiteral("6.0!")));
        EXPECT_EQ(view.statistics.size(), 3);
        EXPECT_TRUE(window().menuAction(lumetra::CMD_SAVE)->isEnabled());
        EXPECT_TRUE(window().windowTitle().endsWith(QStringLiteral(" *]"))) << "unsaved";

        ASSERT_TRUE(station.saveAs(path("day.vkg")));
        EXPECT_TRUE(window().windowTitle().contains(QStringLiteral("day.vkg")));
        ASSERT_TRUE(station.saveAs(path("day.xls")));
        EXPECT_TRUE(window().windowTitle().contains(QStringLiteral("day.xls")));
        EXPECT_FALSE(window().windowTitle().contains(u'*'));

        gloss::StandardList file;
        ASSERT_TRUE(gloss::readTestFile(path("day.vkg").toStdString(), nullptr, file, nullptr).ok());
        ASSERT_EQ(file.count(), 1);
        EXPECT_EQ(file.recordCount(0), 30);
        gloss::xls::TestWorkbookContent workbook;
        gloss::xls::readTestWorkbook(path("day.xls").toStdString(), {}, workbook, {});
        ASSERT_TRUE(workbook.standard.has_value());
        EXPECT_EQ(workbook.samples.size(), 30u);
        EXPECT_EQ(workbook.fileModel, "TR-380");

        // Both saves hold the same measurements: the archive keeps one session, of the last file.
        window().tabs()->setCurrentIndex(3);
        const auto* archive = window().findChild<lumetra::ArchivePage*>();
        ASSERT_NE(archive, nullptr);
        ASSERT_EQ(archive->rows().size(), 1u);
        EXPECT_EQ(archive->rows()[0].readings, 30);
        EXPECT_EQ(archive->rows()[0].outOfTolerance, 1);
        EXPECT_EQ(archive->rows()[0].filePath, QFileInfo(path("day.xls")).absoluteFilePath());
        window().tabs()->setCurrentIndex(0);
        shown = view;
    }

    // 3. New page; the workbook opened again shows the same rows, marks and statistics.
    void reopenWorkbook() {
        ASSERT_TRUE(station.newPage());
        EXPECT_FALSE(window().windowTitle().contains(QStringLiteral("day.")));
        ASSERT_TRUE(station.open(path("day.xls")));
        const day::PageView reopened = station.pageView();
        EXPECT_EQ(reopened.rows, shown.rows);
        EXPECT_EQ(reopened.markedRows, 1);
        EXPECT_EQ(reopened.cells, shown.cells);
        EXPECT_EQ(reopened.statistics, shown.statistics);
        EXPECT_TRUE(window().windowTitle().contains(QStringLiteral("day.xls")));
    }

    // 4. Print settings; the print preview's pages; the PDF report with its
    // page count, header entries and footers.
    void printAndPdf() {
        lumetra::PrintEntries entries;
        entries[lumetra::EntrySender] = {false, QStringLiteral("Kavelo Lab")};
        entries[lumetra::EntryTester] = {false, QStringLiteral("Li Wei")};
        entries[lumetra::EntryInstrument] = {false, QStringLiteral("TR-380 #7")};
        entries[lumetra::EntryTestDate] = {true, QString()};
        ASSERT_TRUE(station.editPrintSettings(entries));
        EXPECT_FALSE(window().configuration().print.testerOmit);
        EXPECT_EQ(window().configuration().print.testerText, QStringLiteral("Li Wei"));

        const int pages = station.printPreviewPages();
        EXPECT_EQ(pages, 2) << "31 rows: a first page of 35 cannot hold the result band";
        EXPECT_TRUE(window().isVisible()) << "the window comes back when the preview closes";

        // The capability window of the same rows: a row per angle, the test
        // rows counted without the standard.
        const std::vector<QStringList> figures = station.capabilityFigures();
        ASSERT_EQ(figures.size(), 3u);
        EXPECT_EQ(figures[1].value(0), QStringLiteral("60°"));
        EXPECT_EQ(figures[1].value(1), QString::number(station.testPage().listModel().count() - 1));

        ASSERT_TRUE(station.exportPdf(path("day.pdf")));
        EXPECT_EQ(day::pdfPageCount(path("day.pdf")), pages);
        const QStringList texts = day::pdfPageTexts(path("day.pdf"));
        ASSERT_EQ(texts.size(), pages);
        for (int p = 0; p < texts.size(); ++p) {
            // pdftotext closes up the footer's double space.
            EXPECT_TRUE(texts[p].simplified().contains(
                QStringLiteral("-- Page %1 , Total %2 --").arg(p + 1).arg(pages)))
                << texts[p].toStdString();
        }
        EXPECT_TRUE(texts[0].contains(QStringLiteral("Li Wei")));
        EXPECT_TRUE(texts[0].contains(QStringLiteral("Kavelo Lab")));
        EXPECT_TRUE(texts.join(QString()).contains(QStringLiteral("66.0")));
    }

    // 5. The device data page: the memory read with its progress, a record
    // deleted from the downloaded list, two standards saved as workbooks and
    // the third as a standard file through the export wizard.
    void deviceDataAndExport() {
        lumetra::CPageBrowser& page = station.devicePage();
        EXPECT_TRUE(page.hintVisible()) << "nothing read yet";
        ASSERT_TRUE(station.startDeviceRead());
        EXPECT_TRUE(window().lockedForRead());
        EXPECT_FALSE(window().menuBar()->isEnabled());
        EXPECT_TRUE(page.cancelButton()->isVisible() && page.cancelButton()->isEnabled());
        int progress = 0;
        ASSERT_TRUE(station.waitDeviceData(&progress));
        EXPECT_GT(progress, 0) << "the read showed its progress";
        EXPECT_FALSE(window().lockedForRead());
        EXPECT_TRUE(window().menuBar()->isEnabled());
        EXPECT_FALSE(page.hintVisible());
        ASSERT_EQ(page.standardCount(), 3);
        ASSERT_EQ(page.standardsList().count(), 4) << "the header and three standards";
        EXPECT_EQ(page.standardsList().item(0)->text(), uiText(lumetra::text::kInstrumentHeader));
        QStringList names;
        for (int i = 1; i <= 3; ++i) names << page.standardsList().item(i)->text().trimmed();
        EXPECT_EQ(names, (QStringList{QStringLiteral("STD001"), QStringLiteral("STD002"),
                                      QStringLiteral("STD003")}));
        EXPECT_TRUE(window().menuAction(lumetra::CMD_SAVE)->isEnabled());

        station.selectDeviceEntry(1);
        QTreeWidget& records = page.recordsList();
        ASSERT_EQ(records.topLevelItemCount(), 6) << "the standard's row and its five records";
        const QString secondRecordTime = records.topLevelItem(2)->text(1);
        const int asked = int(station.prompts().asked.size());
        ASSERT_TRUE(station.deleteDeviceRecord(2));
        EXPECT_EQ(station.prompts().asked.size(), asked) << "a record goes without a question";
        for (int r = 1; r < records.topLevelItemCount(); ++r)
            EXPECT_NE(records.topLevelItem(r)->text(1), secondRecordTime) << "row " << r;
        station.picture(QStringLiteral("device-data"), &window());

        // Two workbooks into a folder of the technician's choosing, which is then shown.
        const QString folder = path("exported");
        ASSERT_TRUE(QDir().mkpath(folder));
        const int told = int(station.prompts().told.size());
        ASSERT_TRUE(station.exportThroughWizard({0, 1}, 0, folder));
        EXPECT_EQ(station.prompts().told.mid(told), QStringList{uiText(lumetra::text::kSaved)})
            << "saved, and no failure told";
        EXPECT_EQ(station.openedFolders(), QStringList{folder});
        EXPECT_EQ(QDir(folder).entryList(QDir::Files),
                  (QStringList{QStringLiteral("STD001.xls"), QStringLiteral("STD002.xls")}));
        for (const auto& [name, count] : {std::pair{"STD001", "4"}, std::pair{"STD002", "5"}}) {
            const auto sheets = gloss::xls::testing::readWithFreeXl(
                QStringLiteral("%1/%2.xls").arg(folder, name).toStdString());
            ASSERT_TRUE(sheets) << name;
            EXPECT_EQ(sheets->at(0).text.at({5, 0}), name);
            EXPECT_EQ(sheets->at(0).text.at({3, 2}), count) << name << ": the records saved";
        }

        // The third standard as a standard file.
        ASSERT_TRUE(station.exportThroughWizard({2}, 1, path("third.vkg")));
        EXPECT_EQ(station.prompts().told.mid(told),
                  (QStringList{uiText(lumetra::text::kSaved), uiText(lumetra::text::kSaved)}));
        gloss::StandardList file;
        ASSERT_TRUE(gloss::readTestFile(path("third.vkg").toStdString(), nullptr, file, nullptr).ok());
        ASSERT_EQ(file.count(), 1);
        EXPECT_EQ(gloss::StandardEntry::decode(file.item(0)->entry).name, "STD003");
        EXPECT_EQ(file.recordCount(0), 5);
        EXPECT_EQ(page.standardCount(), 3) << "saving changes nothing on the page";
    }

    // 6. The library: the standard of step 2 found by its name, made the test
    // page's current standard, sent to the meter and found in its memory.
    void libraryToMeter() {
        window().tabs()->setCurrentIndex(2);
        ASSERT_EQ(station.library().lineCount(), 1);
        const QString name = station.library().cellText(0, lumetra::CPageStandbase::ColName);
        ASSERT_FALSE(name.isEmpty());
        EXPECT_EQ(station.library().cellText(0, lumetra::CPageStandbase::Col60), QStringLiteral("60.0"));
        ASSERT_EQ(station.searchLibrary(name), 1);
        EXPECT_EQ(station.searchLibrary(QStringLiteral("nothing")), 0);
        ASSERT_EQ(station.searchLibrary(name.left(2)), 1);

        station.newPage();
        ASSERT_TRUE(station.makeLineCurrent(0));
        EXPECT_EQ(station.testPage().listModel().count(), 1);
        EXPECT_FLOAT_EQ(station.testPage().currentStandard()->reading().gloss60, 60.0f);

        EXPECT_FALSE(station.meterStandardNames().contains(name));
        ASSERT_TRUE(station.sendLineToMeter(0));
        EXPECT_EQ(station.prompts().last(), uiText(lumetra::text::kNewStandardSuccess));
        EXPECT_TRUE(station.meterStandardNames().contains(name)) << name.toStdString();
    }

    // 8. Closing keeps the port, the window, the view and the print
    // settings; a second start opens as the window was left and links again.
    void closeAndStartAgain() {
        window().setGeometry(70, 60, 1040, 740);
        QTest::qWait(30);
        const QPoint pos = window().pos();
        const QSize size = window().size();
        const QString port = station.link().portName();
        station.prompts().answers = {QMessageBox::No};  // the library's standard is not saved as a file
        ASSERT_TRUE(station.close());
        const lumetra::IniFile ini = lumetra::IniFile::load(path("lumetra.ini"));
        EXPECT_EQ(ini.value("ScanComPort", "PortName"), port);
        EXPECT_EQ(ini.value("Wnd", "PosX").toInt(), pos.x());
        EXPECT_EQ(ini.value("Wnd", "Width").toInt(), size.width());
        EXPECT_EQ(ini.value("PrintSet", "TestString"), QStringLiteral("Li Wei"));
        EXPECT_EQ(ini.value("PrintSet", "TestEmp"), QStringLiteral("0"));
        EXPECT_EQ(ini.value("PageGloss", "DispRef"), QStringLiteral("0"));

        ASSERT_TRUE(station.start());
        EXPECT_EQ(window().pos(), pos);
        EXPECT_EQ(window().size(), size);
        EXPECT_EQ(window().configuration().print.testerText, QStringLiteral("Li Wei"));
        EXPECT_FALSE(window().configuration().print.testerOmit);
        EXPECT_EQ(station.testPage().viewMode(), lumetra::ViewMode::Gloss);
        EXPECT_TRUE(day::waitFor([this] { return station.library().lineCount() == 1; }));
        ASSERT_TRUE(station.waitLinked());
        EXPECT_EQ(station.link().portName(), port);
        ASSERT_TRUE(station.skipCalibration());
        EXPECT_TRUE(station.close());
    }

    // 7. The meter unplugged in the middle of a memory read (a slow line
    // keeps the read going): the page shows its hint, the window is usable,
    // the test page and its saved file are as they were; plugged in again,
    // the meter links and reads.
    void unpluggedDuringARead() {
        lumetra::CPageBrowser& page = station.devicePage();
        const day::PageView before = station.pageView();
        station.sim().control("fault baud 9600");
        ASSERT_TRUE(station.startDeviceRead());
        ASSERT_TRUE(day::waitFor([&] { return page.progressBar().value() >= 1; })) << "the read is under way";
        ASSERT_EQ(page.state(), lumetra::CPageBrowser::Reading);
        station.sim().control("unplug");
        ASSERT_TRUE(day::waitFor([this] { return !station.link().isLinked(); }));
        EXPECT_TRUE(day::waitFor([&] { return page.hintVisible() && !window().lockedForRead(); }));
        EXPECT_EQ(page.standardsList().count(), 0);
        EXPECT_EQ(page.recordsList().topLevelItemCount(), 0);
        EXPECT_FALSE(window().menuAction(lumetra::CMD_SAVE)->isEnabled()) << "nothing to save on the page";
        EXPECT_TRUE(window().menuBar()->isEnabled());
        station.picture(QStringLiteral("device-data-unplugged"), &window());

        window().tabs()->setCurrentIndex(0);
        EXPECT_EQ(window().tabs()->currentIndex(), 0);
        EXPECT_EQ(station.pageView(), before) << "the test page keeps its rows";
        gloss::StandardList file;
        ASSERT_TRUE(gloss::readTestFile(path("day.vkg").toStdString(), nullptr, file, nullptr).ok());
        EXPECT_EQ(file.recordCount(0), 30);

        station.sim().control("clear faults");
        station.sim().control("plug");
        ASSERT_TRUE(station.relink());
        ASSERT_TRUE(station.startDeviceRead());
        ASSERT_TRUE(station.waitDeviceData());
        EXPECT_EQ(page.standardCount(), 3);
    }

    day::Station station;
    day::PageView shown;
};

// Steps 1-4, 6 and 8 of the day in their order; the device data page's
// steps 5 and 7 follow the first two steps as cases of their own.
TEST_F(TechniciansDay, FromLinkingToASecondStart) {
    ASSERT_NO_FATAL_FAILURE(linkAndCalibrate());
    ASSERT_NO_FATAL_FAILURE(measureAndSave());
    ASSERT_NO_FATAL_FAILURE(reopenWorkbook());
    ASSERT_NO_FATAL_FAILURE(printAndPdf());
    ASSERT_NO_FATAL_FAILURE(libraryToMeter());
    ASSERT_NO_FATAL_FAILURE(closeAndStartAgain());
    EXPECT_TRUE(QFile::exists(path("day.vkg")) && QFile::exists(path("day.xls"))) << "nothing saved is lost";
}

TEST_F(TechniciansDay, DeviceDataReadDeleteAndExport) {
    ASSERT_NO_FATAL_FAILURE(linkAndCalibrate());
    ASSERT_NO_FATAL_FAILURE(measureAndSave());
    ASSERT_NO_FATAL_FAILURE(deviceDataAndExport());
    EXPECT_TRUE(QFile::exists(path("day.vkg")) && QFile::exists(path("day.xls"))) << "nothing saved is lost";
}

// The meter's answer to the second measurement of a timed run is lost: the
// link asks again, the run completes with every reading and the link was
// never made again.
TEST_F(TechniciansDay, AMeasurementLostInATimedRunIsAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(linkAndCalibrate());
    ASSERT_TRUE(station.collectStandard({40.0f, 60.0f, 80.0f}));
    lumetra::InstrumentLink& link = station.link();
    QSignalSpy opened(&link, &lumetra::InstrumentLink::linkOpened);
    QSignalSpy asking(&link, &lumetra::InstrumentLink::askingAgain);
    const int before = station.testPage().listModel().count();
    station.sim().control("fault drop at 2");
    ASSERT_TRUE(station.timedRun({{40.1f, 60.1f, 79.9f}, {40.2f, 60.2f, 79.8f}, {40.3f, 60.3f, 79.7f}}));
    EXPECT_EQ(station.testPage().listModel().count(), before + 3);
    // The next reading may be asked for once more: within a second it looks
    // like the late first answer of the lost one, which is never taken twice.
    ASSERT_TRUE(asking.count() == 2 || asking.count() == 4) << asking.count();
    EXPECT_TRUE(asking.at(0).at(0).toBool());
    EXPECT_FALSE(asking.last().at(0).toBool());
    EXPECT_EQ(opened.count(), 0);
    EXPECT_TRUE(link.isLinked());
}

TEST_F(TechniciansDay, UnpluggedDuringARead) {
    ASSERT_NO_FATAL_FAILURE(linkAndCalibrate());
    ASSERT_NO_FATAL_FAILURE(measureAndSave());
    ASSERT_NO_FATAL_FAILURE(unpluggedDuringARead());
}

}  // namespace
