// The string tables' file filters in the form Qt's file dialogs take, and the
// extension of the entry the user chose.
#include <gtest/gtest.h>

#include "ui/file_filter.h"

namespace {

TEST(FileFilter, TableFormBecomesQtForm) {
    struct Case {
        const char* table;
        const char* qt;
    } cases[] = {
        // Descriptions that show their pattern stay as they are (the upload and save filters).
        {"多角度标样(*.vkg)|*.vkg|单角度标样(*.vks)|*.vks||", "多角度标样(*.vkg);;单角度标样(*.vks)"},
        // A description without its pattern gets it appended.
        {"Test files|*.vkg|Workbooks|*.xls||", "Test files (*.vkg);;Workbooks (*.xls)"},
        // A parenthesis alone is not the pattern.
        {"Data (new)|*.vkg||", "Data (new) (*.vkg)"},
        // The list ends at the first empty description; text after "||" is not an entry.
        {"A|*.a||B|*.b||", "A (*.a)"},
        // Without the closing "||", and with a dangling description.
        {"A|*.a|B", "A (*.a)"},
        {"", ""},
        {"||", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lumetra::qtFileFilter(QString::fromUtf8(c.table)), QString::fromUtf8(c.qt)) << c.table;
}

TEST(FileFilter, ExtensionOfTheChosenEntry) {
    struct Case {
        const char* entry;
        const char* extension;
    } cases[] = {
        {"光泽度仪测试文件(*.vkg)", "vkg"},
        {"Workbooks (*.xls)", "xls"},
        {"Excel 工作簿(*.xlsx)", "xlsx"},
        {"All files (*)", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lumetra::extensionOfFilter(QString::fromUtf8(c.entry)), QString::fromUtf8(c.extension))
            << c.entry;
}

}  // namespace
