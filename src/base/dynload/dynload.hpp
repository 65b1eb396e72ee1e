#pragma once
// Libraries the program loads when it first needs them rather than with the program (as
// base/curl and base/openssl do): the loading and the binding. Either ends the program with a message when it
// fails, as a library missing at start would have.
namespace tavrin::dynload {

// The library `soname`, loaded now if it is not loaded yet, with its symbols bound at once and
// kept out of the program's global scope.
void* open(const char* soname);

// The address of `name` in `library` (or in a library it needs); `soname` names it in a failure.
void* symbol(void* library, const char* soname, const char* name);

}  // namespace tavrin::dynload
