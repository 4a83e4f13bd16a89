// probe_library: a shared library of the machine the tests run on, for a build that needs it and
// for a signed file that is no program.

int probe_library_answer() { return 42; }
