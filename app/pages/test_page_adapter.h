#pragma once
// The test page (CPageGloss) in tab 0 of the main window.
#include <memory>

#include "app/pages/pages.h"

namespace lumetra {

std::unique_ptr<TestPageHooks> createTestPage(const PageContext& context);

}  // namespace lumetra
