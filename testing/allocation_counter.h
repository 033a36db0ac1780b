#pragma once
// Counting every allocation of a program, so that a test or benchmark can show that a piece of
// code allocates nothing. Referring to allocation_count() links in replacements of the plain
// operator new and delete forms that count each block taken (all of them go through malloc and
// free); a program that never refers to it keeps the standard ones.

namespace mapsheet::testing {

// The number of blocks taken through operator new (any plain form) since the program started.
long allocation_count();

}  // namespace mapsheet::testing
