// Japanese messages in the two character sets of --encoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/host.h"
#include "platform/text.h"

namespace {

class PlatformText : public testing::Test {
protected:
    // The encoding outlives a single test. TearDown runs even after a failed assertion, so the
    // choice made in one test does not reach the next.
    void TearDown() override { host_reset_encoding(); }
};

TEST_F(PlatformText, ShiftJisGivesCodePage932Bytes) {
    host_set_encoding(host_encoding::sjis);
    // Nine characters of two bytes each, 18 bytes in all.
    const std::string expected =
        "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
    EXPECT_EQ(std::string(host_text("メモリが足りません")), expected);
}

TEST_F(PlatformText, Utf8PassesTheMessageThrough) {
    host_set_encoding(host_encoding::utf8);
    const char* message = "メモリが足りません";
    // Both sides are const char*, so this compares addresses: the very same pointer must come
    // back, not just equal text.
    EXPECT_EQ(host_text(message), message);
}

TEST_F(PlatformText, ConvertedTextStaysValidAndWorksAsAFormat) {
    host_set_encoding(host_encoding::sjis);
    const char* format = host_text("点情報が多すぎます！！(max:%d)\n");
    // Other messages converted later neither move nor overwrite it.
    for (int i = 0; i < 200; i++) host_text(("線情報" + std::to_string(i)).c_str());
    // Again a comparison of addresses: asking for the same message a second time must return the
    // first pointer.
    EXPECT_EQ(host_text("点情報が多すぎます！！(max:%d)\n"), format);
    char line[64];
    std::snprintf(line, sizeof line, format, 10240);
    EXPECT_EQ(std::string(line),
              "\x93\x5F\x8F\xEE\x95\xF1\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7"
              "\x81\x49\x81\x49(max:10240)\n");
}

}  // namespace
