// Memory for a run's working state, every page of which the run writes: obtained in one step with
// all its pages present where the system offers that, rather than one page fault at the first touch
// of each page, which costs more than the rest of a small conversion's work on some machines.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace mchpack::platform {

// At least `size` bytes, aligned for any object with the default new alignment, their content
// unspecified. Throws std::bad_alloc when the system has no memory for them.
void* allocatePresentMemory(std::size_t size);
// Gives back memory from allocatePresentMemory; `size` is the size that was asked for.
void freePresentMemory(void* memory, std::size_t size) noexcept;

template <typename T>
struct PresentMemoryDeleter {
    void operator()(T* object) const noexcept {
        object->~T();
        freePresentMemory(object, sizeof(T));
    }
};

template <typename T>
using PresentPointer = std::unique_ptr<T, PresentMemoryDeleter<T>>;

// A value-initialised T in present memory.
template <typename T>
PresentPointer<T> makePresent() {
    static_assert(std::is_nothrow_default_constructible_v<T>, "nothing to give back if construction fails");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the memory has the default new alignment");
    return PresentPointer<T>(new (allocatePresentMemory(sizeof(T))) T());
}

}  // namespace mchpack::platform
