// The terminal a standard stream shows on: whether there is one, and its width.
#pragma once

#include <cstdio>

bool is_terminal(std::FILE* stream);
// The width of the terminal `stream` shows on, in columns; 0 when unknown.
int terminal_columns(std::FILE* stream);
