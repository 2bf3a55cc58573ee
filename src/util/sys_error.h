#pragma once
// System error texts in the form the program prints them: lower-case first
// letter ("permission denied"), and "<op> <path>: <message>" for file errors.

#include <string>
#include <string_view>

std::string errno_text(int err);
std::string path_error(std::string_view op, std::string_view path, int err);
