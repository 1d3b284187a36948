// The expression calculator: the calculate built-in (153) evaluates
// arithmetic text such as "(2+3)*0x10 mod 7" and returns an integer.
//
// A tokenizer feeds a recursive-descent parser that writes a postfix list of
// at most 64 entries, which is run on a stack of doubles. Any error in the
// text, the list or the evaluation gives 0 and is otherwise silent.
#pragma once
#include <cstdint>

constexpr int CALC_MAX_ENTRIES = 64;  // postfix entries an expression may need
constexpr int CALC_MAX_NESTING = 256; // parentheses, signs, "not" and "sqrt" in force at once

// Value of the NUL-terminated expression, truncated toward zero; 0 on error.
int32_t calcular(const char *text);

void register_calc_builtins();
