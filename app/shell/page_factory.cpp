/*
 * Returns a default-constructed PageFactory; this code registers nothing in it.
 */
#include "page_factory.h"

namespace lumetra {

PageFactory builtInPages() {
    PageFactory factory;
    return factory;
}

}  // namespace lumetra
