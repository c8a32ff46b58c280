/*
 * Formats into a 1024-byte stack buffer, where vsnprintf cuts longer text, and returns it as a
 * std::string.
 */
#include "base/text_format.h"

#include <stdarg.h>
#include <stdio.h>

std::string text_format(const char* pattern, ...) {
    char text[1024];
    va_list args;
    va_start(args, pattern);
    vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}
