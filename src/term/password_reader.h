#pragma once
// Reading a password from a terminal without echo.

#include <string>

#include "util/result.h"

// Reads one line from the terminal `fd` (standard input is 0) with echo off
// and gives the bytes typed, exactly, without the line end. Carriage returns
// are dropped and a backspace (0x08) removes the last byte kept. The end of
// input ends the password when something was typed, else fails with "EOF".
// When `fd` is no terminal the read fails with the system's message
// ("inappropriate ioctl for device"). Nothing is printed.
//
// The terminal's settings are restored before returning, and also when
// SIGINT, SIGTERM, SIGHUP or SIGQUIT arrives during the read: the signal then
// goes on to do what it would have done without the read. On SIGTSTP the
// process stops with the settings restored, and echo goes off again when it
// is continued and the read goes on.
Result<std::string> read_password(int fd);
