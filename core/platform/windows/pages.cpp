/*
 * Takes zeroed read-write memory straight from the system, throwing std::bad_alloc when refused,
 * frees each block whole, and compacts the process heap on request.
 */
#include "pages.h"

#include <new>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

char* AllocatePages(std::size_t bytes)
{
    void* p = ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!p)
        throw std::bad_alloc();
    return static_cast<char*>(p); // zeroed
}

void FreePages(char* data, std::size_t) noexcept
{
    ::VirtualFree(data, 0, MEM_RELEASE);
}

void ReturnFreeMemory() noexcept
{
    ::HeapCompact(::GetProcessHeap(), 0);
}

} // namespace platform
