#pragma once
// The archive tab (ArchivePage) after the three pages of the main window.
#include <memory>

#include "app/pages/pages.h"

namespace lumetra {

std::unique_ptr<ArchivePageHooks> createArchivePage(const PageContext& context);

}  // namespace lumetra
