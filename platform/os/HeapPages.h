#pragma once
// Fresh heap memory in 2 MB pages. A report keeps every prepared page in
// memory, and each 4 KB page it first touches is a fault the kernel serves:
// on a virtual machine that was the dearest single cost of a large report.
// The C library backs its heap with large pages only when asked at start,
// so the process starts itself again once with that asked; everything it
// starts afterwards sees the environment as it was given.

// Call first in main. Returns at once where large pages are already asked
// for, not offered by the kernel, or the restart fails.
void RestartWithLargeHeapPages(char **argv);
