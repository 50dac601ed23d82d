// The string tables: complete modules, module loading and the fallbacks.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/app/app_fixture.h"
#include "tests/common/suite_test_paths.h"
#include "ui/language.h"
#include "ui/language_module.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

using namespace lumetra;

namespace {

const QString kLanguageDir = QString::fromStdString(suite_paths::binDir() + "/Language/");

// Every string id and every dialog text of the built-in table has an entry in
// both language modules, and the modules hold nothing the program lacks.
TEST(LanguageModules, EveryTextHasAnEntryInBothModules) {
    const QList<TextId> builtin = builtinTextIds();
    ASSERT_GT(builtin.size(), 80);
    for (const char* name : {"ResEN.dll", "ResTW.dll"}) {
        auto module = LanguageModule::load(kLanguageDir + QLatin1String(name));
        ASSERT_TRUE(module.has_value()) << name;
        for (const TextId& id : builtin) {
            EXPECT_TRUE(module->contains(id)) << name << " lacks " << id.key().toStdString();
            if (!builtinText(id).isEmpty()) {
                EXPECT_FALSE(module->text(id).isEmpty())
                    << name << " has an empty " << id.key().toStdString();
            }
        }
        for (const TextId& id : module->ids())
            EXPECT_TRUE(builtin.contains(id)) << name << " has an unknown " << id.key().toStdString();
    }
}

TEST(LanguageModules, LoadedModuleReplacesTextsAndUnloadRestoresBuiltIn) {
    apptest::useLanguage(LANG_SIMPLIFIED);
    EXPECT_EQ(uiText(text::kAlreadyRunning), QStringLiteral("该软件已经运行了!"));
    EXPECT_EQ(dialogText(text::kCalibrationDialog, text::kCalibrationHint),
              QStringLiteral("请将底盖套好，然后点击校准按钮.\n或者跳过这一步."));
    apptest::useLanguage(LANG_ENGLISH);
    EXPECT_EQ(uiText(text::kAlreadyRunning), QStringLiteral("The software is already running!"));
    EXPECT_EQ(dialogText(text::kCalibrationDialog, text::kCalibrationHint),
              QStringLiteral("Put the base cover on, then press Calibrate.\nOr skip this step."));
    apptest::useLanguage(LANG_TRADITIONAL);
    EXPECT_EQ(uiText(text::kNotLinked), QStringLiteral("未連接"));
    apptest::useLanguage(LANG_SIMPLIFIED);
    EXPECT_EQ(uiText(text::kNotLinked), QStringLiteral("未连接"));
    EXPECT_TRUE(uiText(999999).isEmpty());
}

// A module that is missing, not a module, or not UTF-8 keeps the built-in
// texts; a module lacking an entry falls back to the built-in one.
TEST(LanguageModules, BadModulesKeepBuiltInTexts) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray content;
        bool loads;
    } cases[] = {
        {"missing.dll", {}, false},
        {"nomagic.dll", "141\tSaved\n", false},
        {"notutf8.dll", "LUMETRA-LANGUAGE 1\n141\t\xff\xfe\n", false},
        {"partial.dll", "LUMETRA-LANGUAGE 1\nlanguage=xx\n141\tGespeichert\nbad line\n-5\tx\n1.2.3\ty\n",
         true},
    };
    for (const Case& c : cases) {
        QString path = dir.path() + u'/' + QLatin1String(c.name);
        if (!c.content.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        unloadLanguageModule();
        EXPECT_EQ(loadLanguageModule(path), c.loads) << c.name;
        EXPECT_EQ(languageModuleLoaded(), c.loads) << c.name;
    }
    // partial.dll is loaded now.
    EXPECT_EQ(uiText(text::kSaved), QStringLiteral("Gespeichert"));
    EXPECT_EQ(uiText(text::kAlreadyRunning), QStringLiteral("该软件已经运行了!"));
    unloadLanguageModule();
}

}  // namespace
