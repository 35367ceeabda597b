// Messages in Japanese are written in the source as UTF-8. host_text gives
// the bytes to print in the character set chosen by --encoding (UTF-8, or
// Shift-JIS as code page 932). The returned pointer stays valid for the run.
#pragma once

const char* host_text(const char* utf8);

enum class host_encoding { utf8, sjis };
void host_set_encoding(host_encoding encoding);
host_encoding host_get_encoding();
// Forgets the chosen character set: the next host_text reads the locale again
// (UTF-8 when its codeset is UTF-8, Shift-JIS otherwise).
void host_reset_encoding();
