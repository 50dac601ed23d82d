// The standard edit dialog on a StandardEntry: what it shows, how many bytes
// of a name it keeps, how it reads numbers, and that Cancel writes nothing.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <cstring>

#include "browser/edit_std_dlg.h"
#include "protocol/records.h"
#include "ui/name_text.h"

namespace {

using lumetra::CEditStdDlg;

// A full entry around the given name: 12.345 at 20° shows as 12.35 with two decimals, and the time
// and tail give the bytes from offset 24 known values that an accepted edit must leave as they
// were.
gloss::EntryBytes entryNamed(const std::string& name) {
    gloss::StandardEntry e;
    e.name = name;
    e.gloss20 = 12.345f;
    e.gloss60 = 50.0f;
    e.gloss85 = 95.5f;
    e.tolerance = 1.5f;
    e.time = 1234;
    e.tail = {1, 2, 3, 4};
    return e.encode();
}

TEST(EditStdDlg, ShowsTheEntryAndTheCaption) {
    gloss::EntryBytes entry = entryNamed("A1");
    CEditStdDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("编辑标准样"));
    dialog.setEntry(entry.data());
    dialog.setCaption(QStringLiteral("Another"));
    dialog.prepare();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Another"));
    EXPECT_EQ(dialog.field(CEditStdDlg::Name)->text(), QStringLiteral("A1"));
    EXPECT_EQ(dialog.field(CEditStdDlg::Gloss20)->text(), QStringLiteral("12.35"));
    EXPECT_EQ(dialog.field(CEditStdDlg::Gloss60)->text(), QStringLiteral("50.00"));
    EXPECT_EQ(dialog.field(CEditStdDlg::Gloss85)->text(), QStringLiteral("95.50"));
    EXPECT_EQ(dialog.field(CEditStdDlg::Tolerance)->text(), QStringLiteral("1.50"));
}

// A name of 7 or more bytes keeps its first 6; a double-byte character that
// would not fit whole goes; an untouched name keeps bytes that do not decode.
TEST(EditStdDlg, NamesKeepAtMostSixBytes) {
    struct Case {
        std::string stored;
        QString typed;  // null: left as shown
        std::string kept;
    };
    // 光泽度计 is four characters of two GBK bytes each, so three fill the six bytes. In A光泽度, A with
    // 光泽 takes five bytes and 度 would need the sixth and seventh, so it is dropped. The last case
    // keeps a byte that does not decode by leaving the field untouched.
    const Case cases[] = {
        {"A1", QStringLiteral("ABCDEFG"), "ABCDEF"},
        {"A1", QStringLiteral("光泽度计"), "\xB9\xE2\xD4\xF3\xB6\xC8"},  // 光泽度 in GBK
        {"A1", QStringLiteral("A光泽度"), "A\xB9\xE2\xD4\xF3"},          // 度 would not fit whole
        {"A1", QStringLiteral(""), ""},
        {std::string("\xFF\x41", 2), QString(), std::string("\xFF\x41", 2)},
    };
    for (const Case& c : cases) {
        gloss::EntryBytes entry = entryNamed(c.stored);
        const gloss::EntryBytes before = entry;
        CEditStdDlg dialog;
        dialog.setEntry(entry.data());
        dialog.prepare();
        if (!c.typed.isNull())
            dialog.field(CEditStdDlg::Name)->setText(c.typed);
        dialog.accept();
        // The name starts at offset 1, so offsets 1 to 6 hold at most six name bytes and offset 7
        // the terminating zero.
        EXPECT_EQ(gloss::decodeName(entry.data() + 1), c.kept) << c.typed.toStdString();
        EXPECT_EQ(entry[7], 0) << "the name ends with its zero";
        EXPECT_TRUE(std::equal(before.begin() + 24, before.end(), entry.begin() + 24))
            << "time and tail stay";
    }
}

TEST(EditStdDlg, NumbersAreTheirLeadingDecimalPartAndCancelWritesNothing) {
    struct Case {
        const char* text;
        float value;
    };
    // Only the leading decimal part counts: " +12.5e1x" reads as 125 and "7,5" stops at the comma
    // at 7; text with no number, nan and the overflowing 1e999 all give 0.
    const Case cases[] = {
        {"55.25", 55.25f}, {" +12.5e1x", 125.0f}, {"-3", -3.0f},   {".5", 0.5f},  {"abc", 0.0f},
        {"", 0.0f},        {"nan", 0.0f},         {"1e999", 0.0f}, {"7,5", 7.0f},
    };
    for (const Case& c : cases) {
        gloss::EntryBytes entry = entryNamed("A1");
        CEditStdDlg dialog;
        dialog.setEntry(entry.data());
        dialog.prepare();
        dialog.field(CEditStdDlg::Gloss85)->setText(QString::fromLatin1(c.text));
        dialog.field(CEditStdDlg::Tolerance)->setText(QString::fromLatin1(c.text));
        dialog.accept();
        const auto e = gloss::StandardEntry::decode(entry);
        EXPECT_FLOAT_EQ(e.gloss85, c.value) << c.text;
        EXPECT_FLOAT_EQ(e.tolerance, c.value) << c.text;
        // Gloss60 was shown as 50.00 and read back as 50.
        EXPECT_FLOAT_EQ(e.gloss60, 50.0f) << "an untouched field keeps its value (shown to 2 decimals)";
    }

    gloss::EntryBytes entry = entryNamed("A1");
    const gloss::EntryBytes before = entry;
    CEditStdDlg dialog;
    dialog.setEntry(entry.data());
    dialog.prepare();
    dialog.field(CEditStdDlg::Name)->setText(QStringLiteral("ZZ"));
    dialog.field(CEditStdDlg::Gloss60)->setText(QStringLiteral("1"));
    // After reject the entry's bytes are compared whole, name and numbers alike.
    dialog.reject();
    EXPECT_EQ(entry, before);
}

}  // namespace
