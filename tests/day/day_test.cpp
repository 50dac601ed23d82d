// A technician's day with Lumetra's real main window, pages, dialogs and link
// against a simulated V7 "TR-380" meter: linking and calibrating, measuring
// against a standard added to the library, saving as a test data file and a
// workbook, opening the workbook again, the print preview and the PDF report,
// the library's search, current standard and sending to the meter, and the
// configuration a second start opens with. Each step checks what the user
// sees and what is on disk.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include "day_station.h"
#include "export/workbook_layouts.h"
#include "ini_file.h"
#include "measure/test_data_file.h"
#include "page_gloss.h"
#include "page_standbase.h"
#include "protocol/standard_list.h"
#include "test_tool.h"
#include "ui_text.h"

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

day::StationOptions v7Meter() {
    day::StationOptions options;
    options.sim.instrument.version = "V7.02";
    options.sim.instrument.model = "TR-380";
    options.onlyThePort = true;
    return options;
}

class TechniciansDay : public ::testing::Test {
protected:
    TechniciansDay() : station(v7Meter()) {}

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
        EXPECT_EQ(result, uiText(197));
        EXPECT_EQ(station.testPage().viewState(), 1);
        EXPECT_TRUE(station.testPage().testTool().isVisible());
    }

    // 2. A standard collected and added to the library, 20 manual and 10
    // timed readings, one marked; saved as a test data file and a workbook.
    void measureAndSave() {
        ASSERT_TRUE(station.showGloss());  // the first start shows reflectance
        ASSERT_TRUE(station.collectStandard({40.0f, 60.0f, 80.0f}));
        ASSERT_TRUE(station.addStandardToLibrary());
        EXPECT_EQ(station.prompts().last(), uiText(146));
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
        EXPECT_EQ(station.prompts().last(), uiText(32829));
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

    day::Station station;
    day::PageView shown;
};

// Steps 1-4, 6 and 8 of the day in their order. The device data page joins
// as its own cases below, on the same steps: step 5 (the memory read with
// progress, a record deleted from the list, two standards exported as
// workbooks and one as a standard file through the wizard, the files read
// back) as TEST_F(TechniciansDay, DeviceDataReadDeleteAndExport) after
// linkAndCalibrate() and measureAndSave(); step 7 (the meter unplugged in the
// middle of a read: the page's hint, nothing saved lost, the link back after
// "plug") as TEST_F(TechniciansDay, UnpluggedDuringARead).
TEST_F(TechniciansDay, FromLinkingToASecondStart) {
    ASSERT_NO_FATAL_FAILURE(linkAndCalibrate());
    ASSERT_NO_FATAL_FAILURE(measureAndSave());
    ASSERT_NO_FATAL_FAILURE(reopenWorkbook());
    ASSERT_NO_FATAL_FAILURE(printAndPdf());
    ASSERT_NO_FATAL_FAILURE(libraryToMeter());
    ASSERT_NO_FATAL_FAILURE(closeAndStartAgain());
    EXPECT_TRUE(QFile::exists(path("day.vkg")) && QFile::exists(path("day.xls"))) << "nothing saved is lost";
}

}  // namespace
