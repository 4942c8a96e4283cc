/*
 * Gives out zeroed memory, by mmap where MAP_POPULATE exists and by new[] elsewhere; both throw
 * std::bad_alloc on failure. Both functions test the same macro, so that memory is released the
 * way it was obtained.
 */
#include "pages.h"

#include <new>

#include <sys/mman.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

char* AllocatePages(std::size_t bytes)
{
#ifdef MAP_POPULATE
    void* p =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<char*>(p); // zeroed
#else
    return new char[bytes]();
#endif
}

void FreePages(char* data, std::size_t bytes) noexcept
{
#ifdef MAP_POPULATE
    ::munmap(data, bytes);
#else
    (void)bytes;
    delete[] data;
#endif
}

void ReturnFreeMemory() noexcept
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

} // namespace platform
