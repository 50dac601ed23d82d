#include "page_factory.h"

#include "browser_page_adapter.h"
#include "standards_page_adapter.h"
#include "test_page_adapter.h"

namespace lumetra {

PageFactory builtInPages() {
    PageFactory factory;
    factory.testPage = createTestPage;
    factory.browserPage = createBrowserPage;
    factory.standardsPage = createStandardsPage;
    return factory;
}

}  // namespace lumetra
