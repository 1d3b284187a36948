// Allocation failures on demand, as a test build of the C allocator: the
// test binary supplies malloc, calloc, realloc and free, which count the
// calls made while armed and make the Nth one fail. C++ allocations (new)
// are neither counted nor failed. Not available under the sanitizers,
// which bring their own allocator.
#pragma once
#include <cstdint>

// False when the allocator of this build cannot be replaced.
bool failing_alloc_available();
// Makes the nth C allocation from now on fail (n >= 1) and starts a new
// count; 0 turns it off and keeps what the count saw.
void fail_allocation_at(int64_t n);
// Allocations counted since the last fail_allocation_at, and whether the
// failure was given.
int64_t allocations_counted();
bool allocation_failed();
// C heap blocks allocated and not yet freed, since the start.
int64_t live_blocks();
