#include "page_factory.h"

#ifdef LUMETRA_HAVE_TEST_PAGE
#include "test_page_adapter.h"
#endif
#ifdef LUMETRA_HAVE_STANDARDS_PAGE
#include "standards_page_adapter.h"
#endif
#ifdef LUMETRA_HAVE_BROWSER_PAGE
#include "browser_page_adapter.h"
#endif

namespace lumetra {

PageFactory builtInPages() {
    PageFactory factory;
#ifdef LUMETRA_HAVE_TEST_PAGE
    factory.testPage = createTestPage;
#endif
#ifdef LUMETRA_HAVE_BROWSER_PAGE
    factory.browserPage = createBrowserPage;
#endif
#ifdef LUMETRA_HAVE_STANDARDS_PAGE
    factory.standardsPage = createStandardsPage;
#endif
    return factory;
}

}  // namespace lumetra
