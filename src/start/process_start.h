#pragma once
// What an executable puts right about its surroundings before anything else:
// the first call of main, in permitctl and permitd alike.

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that
// no file or socket opened later takes a standard stream's number and gets
// the program's output or gives it input (`permitd --code-file f >&-` would
// otherwise write its log into f), and ignores SIGPIPE, so that a reader of
// standard output that has gone away makes the writes fail (and write
// errors on the standard streams are ignored) instead of ending the process
// before its work is done. False when /dev/null cannot be opened.
//
// The streams are opened once already before any library starts (see
// process_start.cc): linking this library into an executable does that.
bool start_process();
