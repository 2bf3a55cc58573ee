#pragma once
// Reading a password from a terminal without echo.

#include <string>
#include <string_view>

#include "util/result.h"

// Reads one line from the terminal `fd` (standard input is 0) with echo off
// and gives the bytes typed, exactly, without the line end. `read_ahead`
// holds bytes of the same input already taken by an earlier reader; they
// come first. Carriage returns are dropped and a backspace (0x08) removes the
// last byte kept. The end of input ends the password when something was
// typed, else fails with "EOF". A password that is not valid UTF-8 fails
// with "invalid UTF-8". When `fd` is no terminal the read fails with the
// system's message ("inappropriate ioctl for device"). Nothing is printed.
//
// The terminal's settings are restored before returning, and also when a
// signal whose default action ends the process arrives during the read
// (SIGKILL aside): the signal then goes on to do what it would have done
// without the read. On SIGTSTP the process stops with the settings restored,
// and echo goes off again when it is continued and the read goes on.
Result<std::string> read_password(int fd, std::string_view read_ahead = {});
