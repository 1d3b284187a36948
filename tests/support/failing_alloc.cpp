#include "support/failing_alloc.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define ZOX_OWN_ALLOCATOR 0
#endif
#endif
#if !defined(ZOX_OWN_ALLOCATOR) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#define ZOX_OWN_ALLOCATOR 0
#endif
#if !defined(ZOX_OWN_ALLOCATOR) && defined(__GLIBC__)
#define ZOX_OWN_ALLOCATOR 1
#endif
#ifndef ZOX_OWN_ALLOCATOR
#define ZOX_OWN_ALLOCATOR 0
#endif

static std::atomic<int64_t> fail_at{0}, counted{0}, live{0};
static std::atomic<bool> failed{false};

bool failing_alloc_available() { return ZOX_OWN_ALLOCATOR; }

void fail_allocation_at(int64_t n) {
  if (n > 0) {
    failed = false;
    counted = 0;
  }
  fail_at = n;
}

int64_t allocations_counted() { return counted; }
bool allocation_failed() { return failed; }
int64_t live_blocks() { return live; }

#if ZOX_OWN_ALLOCATOR
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

// True when this call is the one to fail.
static bool fail_now() {
  if (fail_at <= 0) return false;
  if (++counted != fail_at) return false;
  failed = true;
  errno = ENOMEM;  // as the C library's allocator reports it
  return true;
}

extern "C" void *malloc(size_t n) {
  if (fail_now()) return nullptr;
  void *p = __libc_malloc(n);
  if (p) live++;
  return p;
}

extern "C" void *calloc(size_t n, size_t size) {
  if (fail_now()) return nullptr;
  void *p = __libc_calloc(n, size);
  if (p) live++;
  return p;
}

extern "C" void *realloc(void *old, size_t n) {
  if (fail_now()) return nullptr;
  void *p = __libc_realloc(old, n);
  if (p && !old) live++;
  if (!p && old && n == 0) live--;  // realloc(p, 0) freed the block
  return p;
}

extern "C" void free(void *p) {
  if (p) live--;
  __libc_free(p);
}

// C++ allocations bypass the count so that only the engine's C allocations
// fail (an exception from new would not be an out-of-memory path of ours).
void *operator new(size_t n) {
  void *p = __libc_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void *operator new[](size_t n) { return operator new(n); }
void operator delete(void *p) noexcept { __libc_free(p); }
void operator delete[](void *p) noexcept { __libc_free(p); }
void operator delete(void *p, size_t) noexcept { __libc_free(p); }
void operator delete[](void *p, size_t) noexcept { __libc_free(p); }
#endif
