// The DLL as a client program sees it: the loader has turned off thread
// notifications for it (its entry point's DisableThreadLibraryCalls took
// effect), and an exception thrown inside it reaches the client's catch.
#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "eqoption/M_EqStd.h"

namespace {

// The head of the loader's record of a module, as the loader keeps it.
struct LoaderEntry {
    LIST_ENTRY inLoadOrder;
    LIST_ENTRY inMemoryOrder;
    LIST_ENTRY inInitializationOrder;
    void *base;
    void *entryPoint;
    ULONG imageSize;
    UNICODE_STRING fullName;
    UNICODE_STRING baseName;
    ULONG flags;
};
constexpr ULONG kNoThreadCalls = 0x00040000; // LDRP_DONT_CALL_FOR_THREADS

// GCC takes the segment read in NtCurrentTeb for an access to an empty array.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
const PEB *CurrentPeb() { return NtCurrentTeb()->ProcessEnvironmentBlock; }
#pragma GCC diagnostic pop

const LoaderEntry *FindModule(HMODULE module) {
    const PEB *peb = CurrentPeb();
    const LIST_ENTRY *head = &peb->Ldr->InMemoryOrderModuleList;
    for (const LIST_ENTRY *link = head->Flink; link != head; link = link->Flink) {
        auto *entry = CONTAINING_RECORD(link, const LoaderEntry, inMemoryOrder);
        if (entry->base == module) return entry;
    }
    return nullptr;
}

TEST(Dll, HasNoTlsDirectory) {
    auto *image = reinterpret_cast<const unsigned char *>(GetModuleHandleA("libmsglib.dll"));
    ASSERT_NE(image, nullptr);
    auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(image + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &tls = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    EXPECT_EQ(tls.VirtualAddress, 0u);
    EXPECT_EQ(tls.Size, 0u);
}

TEST(Dll, ThreadNotificationsAreOff) {
    HMODULE module = GetModuleHandleA("libmsglib.dll");
    ASSERT_NE(module, nullptr);
    // A thread of the client that uses the library.
    std::thread worker([] {
        M_EqStd request;
        request.mOptStd.dStrike = 100.0;
        std::unique_ptr<CMsg> msg(request.ToMsg());
        EXPECT_NE(msg, nullptr);
    });
    worker.join();
    const LoaderEntry *entry = FindModule(module);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->flags & kNoThreadCalls, 0u) << "flags " << std::hex << entry->flags;
}

TEST(Dll, CExceptionReachesTheClient) {
    M_EqStd request;
    request.maUnderSpecB.SetSize(2);
    try {
        request.maUnderSpecB[-1].dBasePrice = 1.0;
        FAIL() << "operator[] did not throw";
    } catch (const CException &e) {
        EXPECT_EQ(e.GetCode(), -27);
        EXPECT_STREQ(e.GetText(), "M_UnderSpecB_Array::[] out of index (0 <= -1 < 2)");
    }
}

} // namespace
