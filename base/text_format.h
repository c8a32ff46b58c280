// printf into a std::string: one line of text for results, tables and
// files, cut at 1023 characters. No I/O.
#pragma once
#include <string>

std::string text_format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
