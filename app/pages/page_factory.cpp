#include "page_factory.h"

#include "app/pages/archive_page_adapter.h"
#include "browser_page_adapter.h"
#include "standards_page_adapter.h"
#include "test_page_adapter.h"

namespace lumetra {

PageFactory builtInPages() {
    PageFactory factory;
    factory.testPage = createTestPage;
    factory.browserPage = createBrowserPage;
    factory.standardsPage = createStandardsPage;
    factory.archivePage = createArchivePage;
    return factory;
}

}  // namespace lumetra
