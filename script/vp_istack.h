#pragma once
// Script calls nest on the native stack, several interpreter frames a call.
// Each call compares its frame with vpStackLimit; below it, the call goes on
// in a stack segment of its own (vpRunOnDeeperStack), so that deep but
// finite recursion runs whatever stack the thread was given, and endless
// recursion ends, when the segments are used up, with the script error that
// a script can catch.
#include <QtGlobal>

// The lowest frame address a call may start at on the stack in use; the
// largest address until the stack was measured, so that the first call of a
// thread measures it.
extern constinit thread_local quintptr vpStackLimit;

// The frame address, not a local's: under the sanitizers a local may live on
// a heap-allocated fake stack.
#define vpStackAddress() reinterpret_cast<quintptr>(__builtin_frame_address(0))

// Runs Call(Context) on a fresh segment (or right here, when the stack was
// only not measured yet and has room). An exception of Call passes on to the
// caller. Raises the script error when no segment is left.
void vpRunOnDeeperStack(void (*Call)(void *), void *Context);
