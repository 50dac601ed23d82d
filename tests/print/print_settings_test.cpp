// Dialog 149 and how its result is taken over.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "print/print_settings_dialog.h"

namespace {

using lumetra::PrintEntries;
using lumetra::PrintSettingsDialog;

QCheckBox* box(PrintSettingsDialog& d, int i) {
    return d.findChild<QCheckBox*>(QStringLiteral("ctl%1").arg(1088 + i));
}
QLineEdit* edit(PrintSettingsDialog& d, int i) {
    return d.findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(1092 + i));
}

PrintEntries stored() {
    PrintEntries e;
    e[0] = {true, QStringLiteral("ACME")};
    e[1] = {false, QStringLiteral("Li Wei")};
    e[2] = {true, QString()};
    e[3] = {true, QStringLiteral("2020-1-1")};
    return e;
}

TEST(PrintSettingsDialog, OpensWithTheOmitFlags) {
    PrintEntries allOmitted;
    for (auto& e : allOmitted) {
        e = {true, QStringLiteral("kept")};
    }
    PrintSettingsDialog fresh(allOmitted);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(box(fresh, i), nullptr);
        EXPECT_FALSE(box(fresh, i)->isChecked());
        EXPECT_FALSE(edit(fresh, i)->isEnabled());
        EXPECT_TRUE(edit(fresh, i)->text().isEmpty());
    }
    PrintSettingsDialog mixed(stored());
    EXPECT_TRUE(box(mixed, 1)->isChecked());
    EXPECT_TRUE(edit(mixed, 1)->isEnabled());
    EXPECT_EQ(edit(mixed, 1)->text(), QStringLiteral("Li Wei"));
}

// Clicking a box: checked shows the stored text (today's date for the date
// box, without leading zeros), unchecked empties and disables the edit.
TEST(PrintSettingsDialog, ClickRules) {
    const struct {
        const char* name;
        int entry;
        int clicks;
        bool checked;
        const char* text;
    } cases[] = {
        {"sender checked", 0, 1, true, "ACME"},
        {"sender checked and unchecked", 0, 2, false, ""},
        {"tester unchecked", 1, 1, false, ""},
        {"tester back: the stored text", 1, 2, true, "Li Wei"},
        {"date checked: today", 3, 1, true, "2026-3-7"},
        {"date unchecked again", 3, 2, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintSettingsDialog d(stored(), nullptr, [] { return QDate(2026, 3, 7); });
        if (c.entry == 1) {
            edit(d, 1)->setText(QStringLiteral("typed"));
        }
        for (int k = 0; k < c.clicks; ++k) {
            QTest::mouseClick(box(d, c.entry), Qt::LeftButton, {}, QPoint(4, box(d, c.entry)->height() / 2));
        }
        EXPECT_EQ(box(d, c.entry)->isChecked(), c.checked);
        EXPECT_EQ(edit(d, c.entry)->isEnabled(), c.checked);
        EXPECT_EQ(edit(d, c.entry)->text(), QString::fromUtf8(c.text));
        const auto result = d.result();
        EXPECT_EQ(result[std::size_t(c.entry)].omit, !c.checked);
    }
}

// OK takes every flag over, and the text only of printed entries: an
// unchecked sender keeps its text for the next time it is checked.
TEST(PrintSettingsDialog, TakingOverTheResult) {
    PrintEntries kept = stored();
    kept[0].omit = false;
    PrintSettingsDialog d(kept, nullptr, [] { return QDate(2026, 12, 25); });
    QTest::mouseClick(box(d, 0), Qt::LeftButton, {}, QPoint(4, box(d, 0)->height() / 2));  // uncheck sender
    QTest::mouseClick(box(d, 3), Qt::LeftButton, {}, QPoint(4, box(d, 3)->height() / 2));  // check date
    edit(d, 1)->setText(QStringLiteral("Zhang San"));
    lumetra::takeOverPrintEntries(kept, d.result());
    EXPECT_TRUE(kept[0].omit);
    EXPECT_EQ(kept[0].text, QStringLiteral("ACME"));
    EXPECT_FALSE(kept[1].omit);
    EXPECT_EQ(kept[1].text, QStringLiteral("Zhang San"));
    EXPECT_TRUE(kept[2].omit);
    EXPECT_FALSE(kept[3].omit);
    EXPECT_EQ(kept[3].text, QStringLiteral("2026-12-25"));
    const auto values = lumetra::printedHeaderValues(kept);
    EXPECT_TRUE(values[0].isEmpty());
    EXPECT_EQ(values[1], QStringLiteral("Zhang San"));
    EXPECT_EQ(values[3], QStringLiteral("2026-12-25"));

    // A second dialog shows the sender's old text once it is checked again.
    PrintSettingsDialog again(kept);
    EXPECT_TRUE(edit(again, 0)->text().isEmpty());
    QTest::mouseClick(box(again, 0), Qt::LeftButton, {}, QPoint(4, box(again, 0)->height() / 2));
    EXPECT_EQ(edit(again, 0)->text(), QStringLiteral("ACME"));
}

// The box that adds the capability page starts as the settings say (off unless set).
TEST(PrintSettingsDialog, CapabilityPageBox) {
    PrintSettingsDialog dialog(stored());
    auto* capability = dialog.findChild<QCheckBox*>(QStringLiteral("ctl1096"));
    ASSERT_NE(capability, nullptr);
    EXPECT_FALSE(capability->isChecked());
    EXPECT_FALSE(dialog.capabilityPage());
    dialog.setCapabilityPage(true);
    EXPECT_TRUE(capability->isChecked());
    capability->click();
    EXPECT_FALSE(dialog.capabilityPage());
}

}  // namespace
