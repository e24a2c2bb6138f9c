// The library's objects come from the memory manager's default context.
// These definitions are local to the library (exports.map), so they serve the library's own allocations
// only; a host or plug-in may still delete such an object with its own delete,
// because context-0 blocks are ordinary C++ heap blocks.
#include "MemMgr.h"

#include <new>


void* operator new(std::size_t size)
{
    if (void* block = MemMgr::std_alloc(size, 0))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return MemMgr::std_alloc(size, 0);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return MemMgr::std_alloc(size, 0);
}

void operator delete(void* block) noexcept
{
    MemMgr::std_free(block, 0);
}

void operator delete[](void* block) noexcept
{
    MemMgr::std_free(block, 0);
}

void operator delete(void* block, std::size_t) noexcept
{
    MemMgr::std_free(block, 0);
}

void operator delete[](void* block, std::size_t) noexcept
{
    MemMgr::std_free(block, 0);
}
