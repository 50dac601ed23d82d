#include "library_service.h"

#include "prompts.h"
#include "standards_store.h"
#include "standards_texts.h"
#include "ui_text.h"

namespace lumetra {

QString storeFailureText(const StandardsStore& store, const QString& error) {
    switch (store.lastProblem()) {
        case StoreProblem::NotOpen:
            return uiText(text::kLibraryNotOpen);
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
