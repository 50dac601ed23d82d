// The page finds the folders beside the program as the program's paths say,
// without regard to the case of their names.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "tests/measure_ui/page_fixture.h"
#include "ui/app_paths.h"

namespace {

using pagetest::PageTest;

TEST_F(PageTest, TheOpenDialogStartsInTheDataFolderWhateverItsCase) {
    const lumetra::AppPaths saved = lumetra::appPaths();
    for (const char* folder : {"Data", "DATA", "data"}) {
        QTemporaryDir program;
        ASSERT_TRUE(QDir(program.path()).mkdir(QString::fromLatin1(folder)));
        lumetra::setAppPaths(lumetra::AppPaths::forProgram(program.filePath(QStringLiteral("lumetra"))));
        prompts.openPath.clear();  // cancelled
        page->onLinked();
        page->openFile();
        EXPECT_EQ(QDir(prompts.openFolder).canonicalPath(),
                  QDir(program.filePath(QString::fromLatin1(folder))).canonicalPath())
            << folder;
    }
    lumetra::setAppPaths(saved);
}

}  // namespace
