#include "library_service.h"

#include "data_dlg.h"
#include "page_prompts.h"
#include "standards_store.h"
#include "standards_texts.h"
#include "ui_text.h"

namespace lumetra {

int addToLibrary(StandardsStore* store, const gloss::StandardRecord& standard, PagePrompts& prompts,
                 QWidget* parent) {
    if (store == nullptr)
        return 0;
    const gloss::StandardEntry entry = gloss::StandardEntry::decode(standard.entry());
    QString error;
    if (store->insertStandard(entry, detailShared().remark, error) == 1) {
        prompts.tell(parent, uiText(text::kNotice), uiText(text::kLibrarySaved));
        return 1;
    }
    prompts.tell(parent, uiText(text::kNotice),
                 uiText(text::kLibrarySaveFailed).replace(QStringLiteral("<r>"), error));
    return 0;
}

}  // namespace lumetra
