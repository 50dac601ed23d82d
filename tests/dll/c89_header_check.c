/* The public header must compile as strict C89: this file is built with
   -std=c89 -pedantic -Werror and never run. */
#include "nivora.h"

static void procedure(void* context, unsigned int message, NV_WPARAM wParam, NV_LPARAM lParam) {
    (void)context;
    (void)message;
    (void)wParam;
    (void)lParam;
}

int nivora_c89_check(void);
int nivora_c89_check(void) {
    NV_HostWindow window;
    NV_StandardItem* item = 0;
    window.window_proc = procedure;
    window.context = 0;
    window.message_box = 0;
    NV_GetStand(0, 0, &item);
    return NV_Init(&window) + (item ? item->entry.valid : 0);
}
