// The test page's layout at the sizes the main window gives it, in every
// language: no control overlaps another and the graph's scale reads upwards.
// With MEASURE_UI_GRAB_DIR set, each laid-out page is also saved as a PNG.
#include <gtest/gtest.h>

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

#include "measure/chart/graph_ctrl.h"
#include "measure/ui/test_settings_dlg.h"
#include "measure/ui/test_tool.h"
#include "tests/common/suite_test_paths.h"
#include "tests/measure_ui/page_fixture.h"
#include "ui/language_module.h"

namespace {

using lumetra::CPageGloss;
using pagetest::PageTest;

struct Language {
    const char* tag;
    const char* module;  // empty: the built-in Simplified Chinese
};
constexpr Language kLanguages[] = {{"zh-Hans", ""}, {"en", "ResEN.dll"}, {"zh-Hant", "ResTW.dll"}};

struct PageSize {
    const char* name;
    QSize size;
};
// The page inside the main window at its smallest, its default and a roomy
// size, and the page alone at the default window size.
constexpr PageSize kSizes[] = {{"min-window", QSize(562, 210)},
                               {"default-window", QSize(562, 260)},
                               {"page-580x430", QSize(580, 430)},
                               {"large-window", QSize(982, 590)}};

class PageLayoutTest : public PageTest {
protected:
    void TearDown() override {
        page.reset();
        lumetra::unloadLanguageModule();
    }
    void useLanguage(const Language& language) {
        page.reset();
        lumetra::unloadLanguageModule();
        if (*language.module != '\0') {
            ASSERT_TRUE(lumetra::loadLanguageModule(QString::fromStdString(suite_paths::languageDir() + "/") +
                                                    QString::fromLatin1(language.module)));
        }
        makePage();
        page->show();
        page->onLinked();
    }
    // A standard and a dozen tests with three-digit values, so that the
    // statistics lines are as long as they get in practice.
    void fillRows() {
        page->modeCommand(CPageGloss::CmdCollect);
        measure({95.5f, 101.2f, 99.8f});
        page->modeCommand(CPageGloss::CmdManual);
        for (int i = 0; i < 12; ++i) {
            const float d = float(i % 5) * 1.7f;
            measure({93.1f + d, 100.4f - d, 97.25f + d});
        }
    }
    void grabTool(const char* language, const char* state) {
        const QString dir = qEnvironmentVariable("MEASURE_UI_GRAB_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            page->testTool().grab().save(
                dir + QStringLiteral("/tool-%1-%2.png").arg(QLatin1String(language), QLatin1String(state)));
        }
    }
    void grab(const char* language, const char* size) {
        const QString dir = qEnvironmentVariable("MEASURE_UI_GRAB_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            // The floating test tool would hide what lies under it.
            const bool tool = page->testTool().isVisible();
            page->testTool().hide();
            page->grab().save(
                dir + QStringLiteral("/page-%1-%2.png").arg(QLatin1String(language), QLatin1String(size)));
            page->testTool().setVisible(tool);
        }
    }
};

struct Placed {
    QString name;
    QRect rect;
};

// The controls under the list, and the list and graph, where they are shown.
std::vector<Placed> placedControls(CPageGloss& page) {
    std::vector<Placed> placed;
    auto add = [&](const QString& name, QWidget* w) {
        if (w != nullptr && w->isVisible() && !w->geometry().isEmpty()) {
            placed.push_back({name, w->geometry()});
        }
    };
    add(QStringLiteral("status line"), page.findChild<QLabel*>(QStringLiteral("status1101")));
    add(QStringLiteral("list"), &page.listView());
    for (int id = 1086; id <= 1088; ++id) {
        add(QStringLiteral("statistics %1").arg(id),
            page.findChild<QLabel*>(QStringLiteral("statistics%1").arg(id)));
    }
    add(QStringLiteral("group box"), page.findChild<QGroupBox*>(QStringLiteral("group1098")));
    add(QStringLiteral("legend picture"), page.findChild<QLabel*>(QStringLiteral("legend1030")));
    add(QStringLiteral("separator"), page.findChild<QLabel*>(QStringLiteral("separator1029")));
    for (int id : {1084, 1085, 1031, 1032, 1113, 1114, 1115}) {
        add(QStringLiteral("button %1").arg(id), page.button(id));
    }
    add(QStringLiteral("graph"), &page.graph());
    return placed;
}

TEST_F(PageLayoutTest, NothingOverlapsAtTheMainWindowsSizes) {
    for (const Language& language : kLanguages) {
        useLanguage(language);
        fillRows();
        for (const PageSize& s : kSizes) {
            SCOPED_TRACE(std::string(language.tag) + " " + s.name);
            page->resize(s.size);
            QCoreApplication::processEvents();
            grab(language.tag, s.name);
            const QRect pageRect = page->rect();

            const auto placed = placedControls(*page);
            for (std::size_t i = 0; i < placed.size(); ++i) {
                EXPECT_TRUE(pageRect.contains(placed[i].rect)) << placed[i].name.toStdString() << " is cut";
                for (std::size_t j = i + 1; j < placed.size(); ++j) {
                    // The statistics lines are 13 pixels apart, closer than
                    // their labels are high: only their text must not meet.
                    if (placed[i].name.startsWith(QLatin1String("statistics")) &&
                        placed[j].name.startsWith(QLatin1String("statistics"))) {
                        continue;
                    }
                    EXPECT_FALSE(placed[i].rect.intersects(placed[j].rect))
                        << placed[i].name.toStdString() << " overlaps " << placed[j].name.toStdString();
                }
            }

            // The statistics lines stay in order and right-aligned to the list.
            const auto* line60 = page->findChild<QLabel*>(QStringLiteral("statistics1087"));
            const auto* line85 = page->findChild<QLabel*>(QStringLiteral("statistics1088"));
            EXPECT_EQ(line85->y() - line60->y(), 13);
            EXPECT_EQ(line60->geometry().right(), page->listView().geometry().right());

            // The view switch sits inside its group box, the legend picture
            // beside it; every text gets the room it asks for.
            const auto* group = page->findChild<QGroupBox*>(QStringLiteral("group1098"));
            for (const auto* radio : page->findChildren<QRadioButton*>()) {
                EXPECT_TRUE(group->geometry().contains(radio->geometry())) << radio->text().toStdString();
                EXPECT_GE(radio->width(), radio->sizeHint().width()) << radio->text().toStdString();
            }
            EXPECT_LE(QFontMetrics(group->font()).horizontalAdvance(group->title()) + 16, group->width());
            for (int id : {1031, 1032, 1113, 1114, 1115}) {
                EXPECT_GE(page->button(id)->width(), page->button(id)->sizeHint().width())
                    << page->button(id)->text().toStdString();
            }

            // The graph is either tall enough to show a scale or gives its room
            // to the list; its scale reads upwards with labels that do not meet.
            lumetra::CGraphCtrl& graph = page->graph();
            const int graphHeight = graph.height();
            EXPECT_TRUE(graphHeight == 0 || graphHeight >= 60) << graphHeight;
            if (s.size.height() >= 400) {
                EXPECT_GT(graphHeight, 0);
            }
            if (graphHeight > 0) {
                const auto marks = graph.scaleMarks(1, graph.rect());
                EXPECT_EQ(marks.size(), 5u);
                QRect previous;
                for (std::size_t i = 0; i < marks.size(); ++i) {
                    if (i > 0) {
                        EXPECT_LT(marks[i].y, marks[i - 1].y) << "scale drawn upside down";
                    }
                    if (!marks[i].label.isEmpty()) {
                        EXPECT_TRUE(graph.rect().contains(marks[i].label));
                        if (!previous.isEmpty()) {
                            EXPECT_LT(marks[i].label.bottom(), previous.top()) << "labels meet";
                        }
                        previous = marks[i].label;
                    }
                }
                EXPECT_TRUE(!marks.empty() && !marks.back().label.isEmpty()) << "the maximum is labelled";
            }
        }
    }
}

// Unlinked and without rows the page shows only its hint: the icon and the
// two texts fit side by side and one under the other at every size.
TEST_F(PageLayoutTest, TheNotLinkedHintFits) {
    for (const Language& language : kLanguages) {
        useLanguage(language);
        page->onUnlinked();
        for (const PageSize& s : kSizes) {
            SCOPED_TRACE(std::string(language.tag) + " " + s.name);
            page->resize(s.size);
            QCoreApplication::processEvents();
            grab(language.tag, (std::string("hint-") + s.name).c_str());
            std::vector<QRect> rects;
            for (const char* name : {"hint1046", "hint1009", "hint1010"}) {
                const auto* label = page->findChild<QLabel*>(QLatin1String(name));
                ASSERT_NE(label, nullptr);
                EXPECT_TRUE(label->isVisible()) << name;
                EXPECT_TRUE(page->rect().contains(label->geometry())) << name << " is cut";
                EXPECT_GE(label->width(), label->sizeHint().width()) << name;
                for (const QRect& other : rects) {
                    EXPECT_FALSE(other.intersects(label->geometry())) << name;
                }
                rects.push_back(label->geometry());
            }
        }
    }
}

// The floating test tool shows whole captions in every mode and during a
// run of 1000 tests, in every language.
TEST_F(PageLayoutTest, TheTestToolShowsItsCaptionsWhole) {
    for (const Language& language : kLanguages) {
        useLanguage(language);
        lumetra::CTestTool& tool = page->testTool();
        const QSize before = tool.size();
        auto check = [&](const char* state) {
            SCOPED_TRACE(std::string(language.tag) + " " + state);
            QCoreApplication::processEvents();  // the tool's layout follows its captions
            for (QAbstractButton* b : {static_cast<QAbstractButton*>(tool.testButton()),
                                       static_cast<QAbstractButton*>(tool.modeButton())}) {
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " is cut";
                EXPECT_TRUE(tool.rect().contains(b->geometry())) << b->text().toStdString();
            }
            EXPECT_EQ(tool.size(), before) << "the tool keeps one size, whatever it shows";
            grabTool(language.tag, state);
        };
        page->modeCommand(CPageGloss::CmdCollect);
        check("collect");
        page->modeCommand(CPageGloss::CmdManual);
        check("manual");
        prompts.onDialog = [](QDialog& d) {
            auto& settingsDialog = dynamic_cast<lumetra::CTestSetDlg&>(d);
            settingsDialog.intervalField()->setText(QStringLiteral("60"));
            settingsDialog.countField()->setText(QStringLiteral("1000"));
            settingsDialog.accept();
            return true;
        };
        page->modeCommand(CPageGloss::CmdAutomatic);
        prompts.onDialog = nullptr;
        ASSERT_EQ(page->mode(), CPageGloss::AutomaticTest);
        check("automatic");
        page->testPressed();
        ASSERT_TRUE(page->runActive());
        check("running");
        page->testPressed();
        check("stopped");
    }
}

// The main window restores the tool's place before the page has its size;
// a small window pulls the tool inside, and a larger one gives it its place back.
TEST_F(PageLayoutTest, TheTestToolKeepsItsPlaceThroughResizes) {
    QWidget window;
    auto* tab = new lumetra::CPageGloss(settings, &prompts, detail, &window);  // a child: not laid out yet
    tab->setLink(&link);
    tab->setTestToolPosition(QPoint(330, 120));
    window.resize(982, 590);
    tab->resize(982, 590);
    window.show();
    tab->onLinked();
    EXPECT_EQ(tab->testTool().pos(), QPoint(330, 120));
    tab->resize(562, 210);
    const QRect shrunk = tab->testTool().geometry();
    EXPECT_TRUE(tab->rect().contains(shrunk)) << shrunk.x() << "," << shrunk.y();
    EXPECT_EQ(tab->testToolPosition(), QPoint(330, 120)) << "the place to save is the user's";
    tab->resize(982, 590);
    EXPECT_EQ(tab->testTool().pos(), QPoint(330, 120));
}

}  // namespace
