#pragma once
// The pages built into this program (a page not built yet leaves its tab empty).
#include "app/pages/pages.h"

namespace lumetra {

PageFactory builtInPages();

}  // namespace lumetra
