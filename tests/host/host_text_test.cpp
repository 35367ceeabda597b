// Japanese messages in the two character sets of --encoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/text.h"
#include "host/utf8.h"

namespace {

class PlatformText : public testing::Test {
protected:
    void TearDown() override { host_reset_encoding(); }
};

TEST_F(PlatformText, ShiftJisGivesCodePage932Bytes) {
    host_set_encoding(host_encoding::sjis);
    const std::string expected = "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
    EXPECT_EQ(std::string(host_text("メモリが足りません")), expected);
}

TEST_F(PlatformText, Utf8PassesTheMessageThrough) {
    host_set_encoding(host_encoding::utf8);
    const char* message = "メモリが足りません";
    EXPECT_EQ(host_text(message), message);
}

TEST_F(PlatformText, ConvertedTextStaysValidAndWorksAsAFormat) {
    host_set_encoding(host_encoding::sjis);
    const char* format = host_text("点情報が多すぎます！！(max:%d)\n");
    // Other messages converted later neither move nor overwrite it.
    for (int i = 0; i < 200; i++) host_text(("線情報" + std::to_string(i)).c_str());
    EXPECT_EQ(host_text("点情報が多すぎます！！(max:%d)\n"), format);
    char line[64];
    std::snprintf(line, sizeof line, format, 10240);
    EXPECT_EQ(std::string(line),
              "\x93\x5F\x8F\xEE\x95\xF1\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7"
              "\x81\x49\x81\x49(max:10240)\n");
}

// File names for window titles: what is not UTF-8 becomes U+FFFD, one for
// each longest start of a sequence that cannot be completed.
TEST(PlatformUtf8, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const std::string R = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"ASCII", "cube.rok", "cube.rok"},
        {"Japanese", "立方体.rok", "立方体.rok"},
        {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"Latin-1 name", "caf\xE9.rok", "caf" + R + ".rok"},
        {"Unicode's own example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + R + R + R + "b" + R + "c" + R + R + "d"},
        {"overlong slash", "\xC0\xAF", R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"cut short at the end", "ab\xE3\x81", "ab" + R},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_with_replacements(c.in), c.out) << c.what;
}

// Names in messages: control characters as a C string spells them (in the
// manner of a file lister's escape quoting), a backslash doubled, bytes that
// are not UTF-8 in hex; everything else, a space too, as it is.
TEST(PlatformUtf8, NamesInMessagesHaveTheirControlCharactersAndStrayBytesEscaped) {
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"plain name with a space", "my cube.rok", "my cube.rok"},
        {"Japanese", "立方体.rok", "立方体.rok"},
        {"four-byte character", "\xF0\x9F\x98\x80.rok", "\xF0\x9F\x98\x80.rok"},
        {"no-break space, the first character after the C1 controls",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
        {"a title and a colour set by escape sequences", "\x1B]2;owned\a\x1B[31m.rok", "\\033]2;owned\\a\\033[31m.rok"},
        {"the controls C spells by letter", "\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
        {"other controls in octal", "\x01\x06\x0E\x1F", "\\001\\006\\016\\037"},
        {"NUL", std::string("a\0b", 3), "a\\000b"},
        {"DEL", "a\x7F", "a\\177"},
        {"C1 control CSI, written in UTF-8",
         "\xC2\x9B"
         "31m",
         "\\302\\233"
         "31m"},
        {"backslash", "C:\\models\\cube.rok", "C:\\\\models\\\\cube.rok"},
        {"Latin-1 name", "caf\xE9.rok", "caf\\xe9.rok"},
        {"Shift-JIS name", "\x97\xA7\x95\xFB\x91\xCC.rok", "\\x97\\xa7\\x95\\xfb\\x91\\xcc.rok"},
        {"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
        {"cut short at the end", "ab\xE3\x81", "ab\\xe3\\x81"},
        {"Japanese next to a stray byte", "立\xFF方", "立\\xff方"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(host_shown_name(c.in), c.out) << c.what;
}

}  // namespace
