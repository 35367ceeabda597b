// Japanese messages: written in UTF-8, printed in the character set of the
// run. Shift-JIS text is converted once per message (code page 932) and kept
// for the rest of the run.
#include "host/text.h"

#include "host/host.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <string>
#include <strings.h>
#include <unordered_map>

namespace {

struct text_state {
    bool chosen;  // set by host_set_encoding or read from the locale
    host_encoding encoding;
    bool warned;  // the conversion failure was reported once
};

text_state text = {};

// The codeset of the user's locale, read without leaving it set: the
// programs run in the "C" locale.
host_encoding encoding_from_locale() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    host_encoding encoding = host_encoding::sjis;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        if (codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0)) {
            encoding = host_encoding::utf8;
        }
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return encoding;
}

// UTF-8 to code page 932; false when iconv lacks it or a character has no
// code there.
bool to_sjis(const std::string& utf8, std::string* out) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* to = result.data();
    size_t to_left = result.size();
    const size_t done = iconv(cd, &in, &in_left, &to, &to_left);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1) || in_left != 0) return false;
    result.resize(result.size() - to_left);
    *out = std::move(result);
    return true;
}

const char* sjis_text(const char* utf8) {
    static std::unordered_map<std::string, std::string> converted;
    const std::string key = utf8;
    auto found = converted.find(key);
    if (found != converted.end()) return found->second.c_str();
    std::string bytes;
    if (!to_sjis(key, &bytes)) {
        if (!text.warned) {
            std::fprintf(stderr, "%s: cannot convert messages to Shift-JIS; printing UTF-8\n", host_program_name());
            text.warned = true;
        }
        bytes = key;
    }
    // Nodes of the map stay put, so the pointer lives as long as the run.
    return converted.emplace(key, std::move(bytes)).first->second.c_str();
}

}  // namespace

const char* host_text(const char* utf8) {
    if (host_get_encoding() == host_encoding::utf8) return utf8;
    return sjis_text(utf8);
}

void host_set_encoding(host_encoding encoding) {
    text.chosen = true;
    text.encoding = encoding;
}

host_encoding host_get_encoding() {
    if (!text.chosen) host_set_encoding(encoding_from_locale());
    return text.encoding;
}

void host_reset_encoding() { text.chosen = false; }
