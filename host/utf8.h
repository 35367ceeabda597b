// Text from outside the program (file names) made safe to show where UTF-8 is
// required, such as a window title.
#pragma once
#include <string>
#include <string_view>

// text with every byte sequence that is not UTF-8 replaced by U+FFFD, one
// replacement character for each longest start of a sequence that could not
// be completed (the practice Unicode recommends). Valid text, NUL included,
// comes back unchanged.
std::string utf8_with_replacements(std::string_view text);
