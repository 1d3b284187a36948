// Why a file parser refused its input. Parsers take bytes and a length and
// fill a parsed object or a reason; the built-in that called one turns the
// fault into its own error number, the tools print the text.
#pragma once

enum ParseFault {
  PARSE_OK,
  PARSE_WRONG_KIND,    // not a file of this format at all
  PARSE_TRUNCATED,     // shorter than its own fields say
  PARSE_UNSUPPORTED,   // a variant of the format the engine does not read
  PARSE_BAD_SIZE,      // sizes that cannot describe a picture
  PARSE_NO_MEMORY,     // the parsed object could not be allocated
};

struct ParseWhy {
  ParseFault fault = PARSE_OK;
  const char *text = "";  // what is wrong, in words, for messages
};

// Records the reason (why may be null) and returns false, for `return fail(...)`.
inline bool parse_fail(ParseWhy *why, ParseFault fault, const char *text) {
  if (why) *why = ParseWhy{fault, text};
  return false;
}
