#pragma once

// Has Qt match regular expressions with PCRE's interpreter instead of
// compiling them to machine code (its JIT); called first thing in main(),
// before any expression is compiled.
//
// A JIT match gives the thread that runs it a thread_local stack slot with a
// destructor. In the mingw-w64 build (posix threads) a thread's thread_local
// storage is freed before such destructors run, so the slot's destructor
// reads freed memory as the thread ends. The access violation happens inside
// the thread's exit, where Wine's loader catches it, leaving winpthreads' key
// lock held, and the program then never finishes exiting. Any thread that
// matched an expression can do it, and a QDir name filter is one: the
// steamcmd download's thread did. The tool's expressions are short; the
// interpreter serves them as well.
void interpret_regular_expressions();
