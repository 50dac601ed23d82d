// The DLL's entry point. Nivora's state is never destroyed (nivora_link.cpp):
// at process end nothing is left to do, and when a host unloads the DLL
// (after NV_Term, which ends every thread of Nivora's) the subclass of its
// window must not outlive the code of its window procedure.
#include <windows.h>

#include "dll/win32/window_hook.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        nivora::WindowHook::instance().remove();
    return TRUE;
}
