#pragma once
// What the process puts right about its surroundings before doing anything
// else.

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that
// no file or socket opened later takes a standard stream's number and gets
// the program's output or gives it input. False when /dev/null cannot be
// opened. A program that calls this also runs it once before the
// constructors of the libraries linked into it.
bool open_closed_standard_streams();

// Ignores SIGPIPE: a reader of standard output that has gone away makes the
// writes fail (and write errors on the standard streams are ignored) instead
// of ending the process before its work is done.
void ignore_broken_pipe();
