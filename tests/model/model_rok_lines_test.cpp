// The line level of ROK files: the line reader on raw bytes, the keyword
// test, and integer, real and colour lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/rok.h"
#include "files/model_file.h"

namespace {

// A line reader over bytes in memory, with its buffer on the heap so that a
// write past its 132 bytes is caught by the address sanitizer.
struct memory_lines {
    // Declared ahead of file because members are initialised in declaration order, and file is
    // opened on a pointer into this string.
    std::string bytes;
    host_file* file;
    // Filled with 'X', so a zero byte found here must have been written by the reader, not left
    // over from the allocation.
    std::vector<char> buffer;

    // Takes a std::string so the data may hold zero bytes; a plain literal converts only up to its
    // first zero, which is why the tests below build such bytes with std::string(1, '\0').
    explicit memory_lines(std::string data)
        : bytes(std::move(data)),
          file(file_open_memory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
          buffer(ROK_LINE_SIZE, 'X') {}
    ~memory_lines() { file_close(file); }
    int next() { return read_line(buffer.data(), file); }
    std::string line() const { return std::string(buffer.data()); }
};

TEST(ReadLine, DeliversCarriageReturnLinesAndKeepsTheLastAtEnd) {
    memory_lines r("ROKU4\r\rabc def\r");
    ASSERT_EQ(r.next(), 1);
    EXPECT_EQ(r.line(), "ROKU4");
    ASSERT_EQ(r.next(), 1);
    EXPECT_EQ(r.line(), "");
    ASSERT_EQ(r.next(), 1);
    EXPECT_EQ(r.line(), "abc def");
    // At the end of the data the call returns 0 and leaves the buffer alone, so only the return
    // value tells the end from a repeated line.
    EXPECT_EQ(r.next(), 0);
    EXPECT_EQ(r.line(), "abc def");
    EXPECT_EQ(r.next(), 0);
    EXPECT_EQ(r.line(), "abc def");
}

TEST(ReadLine, BytesAfterTheLastCarriageReturnFormNoLine) {
    memory_lines r("END00\rxy");
    ASSERT_EQ(r.next(), 1);
    // No terminator is written when the data runs out: x and y replace E and N, and the old D00
    // with its zero byte still follows.
    EXPECT_EQ(r.next(), 0);
    // The unfinished line was stored over the start of the last one.
    EXPECT_EQ(r.line(), "xyD00");
    EXPECT_EQ(r.next(), 0);
}

TEST(ReadLine, LineFeedAndEndOfFileCharacterAreOrdinaryBytes) {
    // The literal is split because a hex escape takes every hex digit after it: "\x1a1" would be
    // one escape, not the byte 1a and the digit 1.
    memory_lines r(
        "ROKU4\r\nPOINT\r\n\x1a"
        "1\r");
    ASSERT_EQ(r.next(), 1);
    EXPECT_TRUE(keyword_is(r.line().c_str(), "ROKU4"));
    ASSERT_EQ(r.next(), 1);
    // With line ends of carriage return and line feed, the line feed opens the next line, so only
    // the first line of such a file can match a keyword.
    EXPECT_EQ(r.line(), "\nPOINT");
    EXPECT_FALSE(keyword_is(r.line().c_str(), "POINT"));
    ASSERT_EQ(r.next(), 1);
    EXPECT_EQ(r.line(),
              "\n\x1a"
              "1");
}

TEST(ReadLine, ZeroByteStartsABlockOf128BytesThatBelongsToNoLine) {
    // The block holds carriage returns of its own; none of them ends a line.
    std::string block(1, '\0');
    // Together with the zero byte these 127 make the 128 of the block; 26 of them are carriage
    // returns.
    for (int k = 0; k < 127; ++k) block += (k % 5 == 0) ? '\r' : 'q';
    memory_lines r(block + "ROKU4\rPOINT\r");
    ASSERT_EQ(r.next(), 1);
    EXPECT_EQ(r.line(), "ROKU4");
    ASSERT_EQ(r.next(), 1);
    EXPECT_EQ(r.line(), "POINT");
    EXPECT_EQ(r.next(), 0);
}

TEST(ReadLine, ZeroByteInsideALineSkipsTheBlockAndTheLineGoesOn) {
    const std::string block = std::string(1, '\0') + std::string(127, 'b');
    memory_lines r("AB" + block + "C\rnext\r");
    ASSERT_EQ(r.next(), 1);
    // The line ends at the carriage return after the block, three bytes in.
    EXPECT_EQ(r.buffer[2], 'C');
    EXPECT_EQ(r.buffer[3], '\0');
    ASSERT_EQ(r.next(), 1);
    EXPECT_EQ(r.line(), "next");
}

TEST(ReadLine, ShortZeroBlockEndsTheFile) {
    struct {
        std::string bytes;
        // Calls that return 1 before the first 0. In the last case the carriage return after the
        // complete block closes an empty second line.
        int lines;
    } cases[] = {
        {std::string("a\r") + '\0', 1},                          // nothing after the 0 byte
        {std::string("a\r") + '\0' + std::string(50, 'z'), 1},   // block cut short
        {std::string("a\r") + '\0' + std::string(127, 'z'), 1},  // nothing after the block
        {std::string("a\r") + '\0' + std::string(127, 'z') + "\r", 2},
    };
    for (const auto& c : cases) {
        memory_lines r(c.bytes);
        int delivered = 0;
        while (r.next() == 1) ++delivered;
        EXPECT_EQ(delivered, c.lines) << c.bytes.size() << " bytes";
    }
}

TEST(ReadLine, OverlongLineKeepsItsFirst131Bytes) {
    std::string exact(131, 'e');
    std::string longer;
    for (int k = 0; k < 300; ++k) longer += static_cast<char>('a' + k % 26);
    memory_lines r(exact + "\r" + longer + "\rnext\r");
    ASSERT_EQ(r.next(), 1);
    EXPECT_EQ(r.line(), exact);
    ASSERT_EQ(r.next(), 1);
    EXPECT_EQ(r.line(), longer.substr(0, 131));
    // The other 169 of the 300 bytes are dropped up to the carriage return, not delivered as a
    // line of their own.
    ASSERT_EQ(r.next(), 1);
    EXPECT_EQ(r.line(), "next");
}

// Blanks count on both sides, so "13" is not "   13", and the letter O does not pass for the digit
// 0.
TEST(KeywordTest, SameLengthAndLettersOfEitherCase) {
    struct {
        const char* line;
        const char* keyword;
        bool match;
    } cases[] = {
        {"ROKU4", "ROKU4", true},   {"roku4", "ROKU4", true}, {"RoKu4", "ROKU4", true}, {"ROKU4 ", "ROKU4", false},
        {" ROKU4", "ROKU4", false}, {"ROKU", "ROKU4", false}, {"   13", "   13", true}, {"13", "   13", false},
        {"    0", "    0", true},   {"0", "    0", false},    {"end00", "END00", true}, {"", "END00", false},
        {"LINEO", "LINE0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(keyword_is(c.line, c.keyword), c.match) << '"' << c.line << '"';
}

// The number is cut to 16 bits, not clamped: 65535 is FFFF in hex and gives -1, -32769 has the low
// bits 7FFF and gives 32767, and 4294967297 is 2^32 + 1 and gives 1. A blank after the sign ends
// the number before any digit, hence 0 for "- 7".
TEST(IntegerLine, ReadsLikeAtolAndKeepsTheLow16Bits) {
    struct {
        const char* line;
        int16_t value;
    } cases[] = {
        {"12", 12},        {"12abc", 12}, {"abc", 0},        {"", 0},       {"   -7", -7},
        {"\t\n+5", 5},     {"\n42", 42},  {"65536", 0},      {"65535", -1}, {"32768", -32768},
        {"-32769", 32767}, {"- 7", 0},    {"4294967297", 1}, {"7 8", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(rok_int(c.line), c.value) << '"' << c.line << '"';
}

// -0.3 times 512 is -153.6 and gives -153, where rounding down would give -154. 4194304 times 512
// is 2^31, one more than an int32_t holds, while -4194304 lands exactly on INT32_MIN.
TEST(RealLine, TimesFiveHundredTwelveTruncatedTowardZero) {
    struct {
        const char* line;
        int32_t value;
    } cases[] = {
        {"1.5", 768},
        {"-0.3", -153},
        {"0.3", 153},
        {"  2", 1024},
        {"-1e-3", 0},
        {"1.5e1", 7680},
        {"junk", 0},
        {"4194303.999", 2147483647},
        {"-4194304", INT32_MIN},
        // Values beyond the 32-bit range are held to its ends; NaN gives 0.
        {"4194304", INT32_MAX},
        {"1e10", INT32_MAX},
        {"-1e300", INT32_MIN},
        {"inf", INT32_MAX},
        {"nan", 0},
        {"-nan", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(rok_coord(c.line), c.value) << '"' << c.line << '"';
}

// A component at 255 takes 10 from the 30, so one full component leaves 20. The -1 row agrees with
// -1 read as unsigned 65535, which is 257 times 255: 30 - 2570 = -2540.
TEST(PaletteDarkness, ThirtyForBlackDownToZeroForWhite) {
    struct {
        int16_t c0, c1, c2;
        int16_t darkness;
    } cases[] = {
        {0, 0, 0, 30},   {255, 255, 255, 0}, {128, 128, 128, 15}, {255, 0, 0, 20},
        {0, 0, 255, 20}, {1, 1, 1, 30},      {-1, 0, 0, -2540},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(palette_darkness_of(c.c0, c.c1, c.c2), c.darkness) << c.c0 << ',' << c.c1 << ',' << c.c2;
    }
}

}  // namespace
