#pragma once
// The program's heap, made ready before anything allocates much.

// Gives the heap room ahead in huge pages (where the kernel hands them out on request) and keeps
// blocks up to 32 MB in it instead of mapping each apart. Without it a start takes thousands of
// page faults, one for every 4 KB first touched; with it, one for every 2 MB.
void PrepareHeap();
