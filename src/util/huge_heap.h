#pragma once
// Lets the C library's heap serve the next `bytes` of allocations from huge
// pages.
//
// A large reply is received into many buffers that gRPC allocates with
// malloc; each 4 KiB page of them costs a page fault on first touch, and on
// these machines those faults are most of the cost of a large page. glibc
// can put its heap on huge pages by a tunable, but only one read from the
// environment at start; this does the same for the part of the heap about
// to be used: it grows the heap by `bytes` at once, asks the kernel for huge
// pages there, and keeps that memory in the heap for what comes next.
// Allocations from then on stay on the heap (none is given its own
// mapping) and freed memory is kept: meant for a short process that is about
// to receive one large reply. Nothing changes where huge pages are not
// available.

#include <cstddef>

void grow_heap_on_huge_pages(std::size_t bytes);

// Makes every thread allocate from the process's main heap, the one that
// grow_heap_on_huge_pages prepares: gRPC receives on whichever of its
// threads is free, and each thread would otherwise get a heap of its own.
// Must be called before the process starts its second thread.
void share_main_heap_among_threads();
