// Functions that raise one processor fault each, and the way to run this test program as a
// child that does one thing and ends.
#pragma once

#include <cstdint>
#include <string>

namespace faults {

void writeNull();          // SIGSEGV
void illegalInstruction(); // SIGILL
void divideByZero();       // SIGFPE, FPE_INTDIV
void readBeyondFile();     // SIGBUS: a mapped page past the end of its file
void overflowStack();      // SIGSEGV on the guard page of the stack

// True when address lies in the first bytes of fn's code.
bool isInside(void (*fn)(), uint64_t address);

} // namespace faults

// The environment variable that makes this program run one child mode (child_modes.cpp).
constexpr const char *CHILD_MODE_VARIABLE = "QUARRY_PLATFORM_CHILD";

// The test program's own path, to run it again as a child.
std::string selfPath();
