// The holder of the test executables' precompiled header (cmake/TavrinModules.cmake); it has no
// code of its own.
