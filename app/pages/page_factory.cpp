#include "page_factory.h"

#ifdef LUMETRA_HAVE_TEST_PAGE
#include "test_page_adapter.h"
#endif

namespace lumetra {

PageFactory builtInPages() {
    PageFactory factory;
#ifdef LUMETRA_HAVE_TEST_PAGE
    factory.testPage = createTestPage;
#endif
    return factory;
}

}  // namespace lumetra
