#pragma once

#include <cstddef>

namespace platform {

// Zeroed memory straight from the system, in whole pages, touched at once so that a later write
// does not fault page by page; throws std::bad_alloc. Freed with FreePages and the same size.
char* AllocatePages(std::size_t bytes);
void FreePages(char* data, std::size_t bytes) noexcept;

} // namespace platform
