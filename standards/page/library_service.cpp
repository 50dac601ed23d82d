/*
 * Adds a test page standard to the library through the store and tells the user whether it was
 * saved. addToLibrary decodes the record's entry before inserting it. On failure, storeFailureText
 * picks the reason text from the store's last problem and falls back to the statement's own error;
 * the standards page uses it for its own failures too.
 */
#include "standards/page/library_service.h"

#include "standards/standards_store.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

QString storeFailureText(const StandardsStore& store, const QString& error) {
    switch (store.lastProblem()) {
        case StoreProblem::NotOpen:
            // With why it could not be opened, in the database's words.
            return store.openError().isEmpty() ? uiText(text::kLibraryNotOpen)
                                               : uiText(text::kLibraryNotOpen) + u'\n' + store.openError();
        case StoreProblem::Changed:
            return uiText(text::kEditConflict);
        case StoreProblem::ConnectionLost:
            return uiText(text::kLibraryConnectionLost);
        case StoreProblem::NoSideAngles:
            return uiText(text::kLibraryNoSideAngles);
        default:
            return error;
    }
}

int addToLibrary(StandardsStore* store, const gloss::StandardRecord& standard, const QString& remark,
                 Prompts& prompts, QWidget* parent) {
    if (store == nullptr)
        return 0;
    const gloss::StandardEntry entry = gloss::StandardEntry::decode(standard.entry());
    QString error;
    // Only a result of exactly 1 counts as added; any other result, with error filled, takes the
    // failure path and returns 0.
    if (store->insertStandard(entry, remark, error) == 1) {
        prompts.tell(parent, uiText(text::kNotice), uiText(text::kLibrarySaved));
        return 1;
    }
    prompts.tell(
        parent, uiText(text::kNotice),
        uiText(text::kLibrarySaveFailed).replace(QStringLiteral("<r>"), storeFailureText(*store, error)));
    return 0;
}

}  // namespace lumetra
