// The global allocation functions: a request that cannot be met ends the process at once with
// the size in the message, instead of throwing into code that cannot handle it.
#include <cstdlib>
#include <new>

#include "runtime/runtime.h"

namespace {
void* allocate(std::size_t size) {
  if (size == 0) size = 1;
  void* p = std::malloc(size);
  if (!p) runtime::allocation_failed(size);
  return p;
}
void* allocate_aligned(std::size_t size, std::align_val_t align) {
  if (size == 0) size = 1;
  std::size_t a = static_cast<std::size_t>(align);
  if (a < sizeof(void*)) a = sizeof(void*);
#ifdef _WIN32
  void* p = _aligned_malloc(size, a);
#else
  void* p = nullptr;
  if (posix_memalign(&p, a, size) != 0) p = nullptr;
#endif
  if (!p) runtime::allocation_failed(size);
  return p;
}
void release_aligned(void* p) noexcept {
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer malloc is the sanitizer's, which by default ends the process with a
// report of its own on a request it cannot meet. Let it return null instead, so that the
// failure is reported here with its size, as in every other build.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
