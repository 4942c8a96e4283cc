#pragma once

#include <cstddef>

namespace platform {

// Zeroed memory straight from the system, in whole pages, touched at once so that a later write
// does not fault page by page; throws std::bad_alloc. Freed with FreePages and the same size.
char* AllocatePages(std::size_t bytes);
void FreePages(char* data, std::size_t bytes) noexcept;

// Gives the system back what the allocator keeps of memory freed (glibc keeps freed heap pages, and
// raises its threshold for mapping a large block of its own as large blocks are freed).
void ReturnFreeMemory() noexcept;

} // namespace platform
