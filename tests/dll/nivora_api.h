#pragma once
// Nivora as a host sees it: the library loaded with dlopen and every export
// looked up by its plain name, so the tests go through the real dynamic
// interface and nothing else.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "dll/include/nivora.h"
#include "tests/common/suite_test_paths.h"

namespace nivora_test {

// Every export: the 31 of the instrument library, then this platform's additions,
// laid out by hand (clang-format does not settle on one layout for these lists).
// clang-format off
#define NIVORA_EXPORTS(X)                                                                                   \
    X(NV_Init) X(NV_Init_Bth) X(NV_IsLinked) X(NV_Button_False) X(NV_Term) X(NV_GetNumber) X(NV_Test)      \
    X(NV_Calibration) X(NV_GetMaxvSTD_RCD) X(nv_getmaxv8) X(NV_Max_Stand_Record) X(NV_Edition) X(NV_Model) \
    X(NV_GetModel) X(NV_NewStand) X(NV_ExportData) X(NV_ImportData) X(NV_ImRortData) X(NV_ImportData1)     \
    X(NV_EnderDow) X(NV_EnderDow1) X(NV_Download) X(NV_Download1) X(NV_GetStandCount) X(NV_GetStand)       \
    X(NV_GetRecordCount) X(NV_GetRecord) X(NV_DeleteStd) X(NV_DeleteRecord) X(NV_OpenVKG) X(NV_DownFile)
#define NIVORA_ADDED_EXPORTS(X)                                                                    \
    X(NV_SetPortName) X(NV_SetBluetoothPorts) X(NV_StartRerequestTimer) X(NV_StopRerequestTimer) \
    X(NV_SetAnswerTimeout) X(NV_SetBluetoothConnector)
// clang-format on

struct Api {
#define NIVORA_MEMBER(name) decltype(&::name) name = nullptr;
    NIVORA_EXPORTS(NIVORA_MEMBER)
    NIVORA_ADDED_EXPORTS(NIVORA_MEMBER)
#undef NIVORA_MEMBER
    void* handle = nullptr;

    // Loads the library once per process; throws when a symbol is missing.
    static Api& load() {
        static Api api = [] {
            Api a;
            a.handle = ::dlopen(suite_paths::nivoraLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!a.handle)
                throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
#define NIVORA_LOOKUP(name)                                                \
    a.name = reinterpret_cast<decltype(a.name)>(::dlsym(a.handle, #name)); \
    if (!a.name)                                                           \
        throw std::runtime_error("missing export " #name);
            NIVORA_EXPORTS(NIVORA_LOOKUP)
            NIVORA_ADDED_EXPORTS(NIVORA_LOOKUP)
#undef NIVORA_LOOKUP
            return a;
        }();
        return api;
    }
};

}  // namespace nivora_test
