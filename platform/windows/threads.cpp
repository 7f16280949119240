#include "platform/threads.h"

#include <windows.h>

namespace korvane::platform {

void NameThisThread(const char* name) {
    // SetThreadDescription exists from Windows 10 1607 on: looked up, not linked.
    using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto describe = kernel == nullptr
                              ? nullptr
                              : reinterpret_cast<Describe>(reinterpret_cast<void*>(
                                    ::GetProcAddress(kernel, "SetThreadDescription")));
    if (describe == nullptr)
        return;
    wchar_t wide[64] = {};
    for (int i = 0; i < 63 && name[i] != '\0'; ++i)
        wide[i] = static_cast<unsigned char>(name[i]);
    describe(::GetCurrentThread(), wide);
}

void LowerThisThreadPriority() {
    // Background mode lowers the thread's CPU, I/O and memory priority together.
    if (!::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN))
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

}  // namespace korvane::platform
