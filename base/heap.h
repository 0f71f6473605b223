#pragma once
// The program's heap, made ready before anything allocates much.

#include <cstddef>

// Gives the heap room ahead in huge pages (where the kernel hands them out on request) and keeps
// blocks up to 32 MB in it instead of mapping each apart. Without it a start takes thousands of
// page faults, one for every 4 KB first touched; with it, one for every 2 MB.
void PrepareHeap();

// The same for the heap of the calling thread, which is not the program's first one, with room
// bytes ahead: a thread allocating megabytes (a description decoded) otherwise takes a fault for
// every 4 KB of it. Call after PrepareHeap, which keeps the room from being given back.
void PrepareThreadHeap(size_t room);
