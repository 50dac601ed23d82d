/*
 * Fills each of the four PageFactory slots with the matching create function, so the main window
 * builds every built-in page from one PageContext.
 */
#include "app/pages/page_factory.h"

#include "app/pages/archive_page_adapter.h"
#include "app/pages/browser_page_adapter.h"
#include "app/pages/standards_page_adapter.h"
#include "app/pages/test_page_adapter.h"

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
