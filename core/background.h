#pragma once

#include <functional>

// Work handed to a thread of its own, and a count of the pieces still running, so that the program
// can tell at its end whether one is still held by a server that does not answer.
namespace background {

// Runs `work` on a new thread. `work` must not throw.
void Run(std::function<void()> work);

// Pieces of work started and not yet ended.
int Running();

// Waits up to `milliseconds` for every piece of work to end: true when none is left.
bool WaitForAll(int milliseconds);

} // namespace background
