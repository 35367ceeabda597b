// Text from outside the program (file names, arguments) made safe to show:
// where UTF-8 is required, such as a window title, and on a terminal, where
// a control character would be obeyed rather than shown.
#pragma once
#include <string>
#include <string_view>

// text with every byte sequence that is not UTF-8 replaced by U+FFFD, one
// replacement character for each longest start of a sequence that could not
// be completed (the practice Unicode recommends). Valid text, NUL included,
// comes back unchanged.
std::string utf8_with_replacements(std::string_view text);

// A name as messages show it: every control character escaped in the form
// a C string would spell it (\a \b \t \n \v \f \r, any other as three octal
// digits: ESC is \033, DEL \177), the control characters from U+0080 to
// U+009F as the octal digits of their two bytes, a backslash as \\, and
// each byte that is not part of a UTF-8 character as \xNN (two lower-case
// hex digits). All other text, spaces and Japanese included, comes back
// unchanged, so that an ordinary name reads as it is.
std::string host_shown_name(std::string_view name);
