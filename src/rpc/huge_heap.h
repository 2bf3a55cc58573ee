#pragma once
// The C library's heap prepared for receiving one large reply.
//
// A large reply is received into many buffers that gRPC allocates with
// malloc; each 4 KiB page of them costs a page fault on first touch, and on
// these machines those faults are most of the cost of a large page. glibc
// can put its heap on huge pages by a tunable, but only one read from the
// environment at start; this does the same for the part of the heap about
// to be used. Both settings change the allocator of the whole process, so
// they live here, beside their only users (rpc::call, the gRPC transport and
// the guarded link, for a large header block), and nowhere else.

#include <cstddef>

namespace rpc {

// Grows the heap by `bytes` at once, asks the kernel for huge pages there,
// and keeps that memory in the heap for what comes next: allocations from
// then on stay on the heap (none is given a mapping of its own, up to the
// size the C library allows) and freed memory is kept. Meant for a short
// process that is about to receive one large reply or header block; done
// once a process, from whichever thread asks first.
// False, with the heap not grown, for a size the settings cannot express or
// when the C library refuses one; where huge pages are not available the
// heap is grown all the same.
bool grow_heap_on_huge_pages(std::size_t bytes);

// Makes every thread allocate from the process's main heap, the one that
// grow_heap_on_huge_pages prepares: gRPC receives on whichever of its
// threads is free, and each thread would otherwise get a heap of its own.
// Must be called before the process starts its second thread, which is
// before it knows how large its reply will be; a short client loses nothing
// by it, as its threads take turns. False when the C library refuses it.
bool share_main_heap_among_threads();

}  // namespace rpc
