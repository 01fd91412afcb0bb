#pragma once
// The process's heap. A large read (a chapter's questions with their options and texts, a long
// history) takes and frees several megabytes at once. Left alone, the C library hands memory
// freed at the top of its heap back to the system as soon as a few megabytes are free, and the
// next such read takes it back page by page, a fault for each page: the read gets slower the
// more it holds, well beyond its rows. keepFreedMemory() has the heap keep what it freed for the
// next read, up to a bound.
namespace Heap {

// Call once, at the start of main(), before other threads run. Does nothing where the C library
// has no such setting.
void keepFreedMemory();

} // namespace Heap
