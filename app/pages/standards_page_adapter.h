#pragma once
// The standards library page (CPageStandbase) in tab 2 of the main window.
#include <memory>

#include "app/pages/pages.h"

namespace lumetra {

std::unique_ptr<StandardsPageHooks> createStandardsPage(const PageContext& context);

}  // namespace lumetra
