// The command line of the viewer: decimal option values, the option letters
// and their effect on the view settings.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_run.h"
#include "viewer/settings.h"
#include "viewer/viewer.h"

namespace {

// Values are kept modulo 65536 and read as signed: 1000000 - 15 * 65536 = 16960, and -65535 +
// 65536 = 1. An empty text or a lone minus counts as 0, not as bad text. Since 65535 also wraps to
// -1, a caller cannot tell it from bad text by the result.
TEST(ParseInt, DecimalTextToSixteenBitsWithMinusOneForBadText) {
    struct {
        const char* text;
        int16_t value;
    } cases[] = {
        {"600", 600},       {"0", 0},           {"", 0},       {"-", 0},     {"-30", -30},
        {"--30", -1},       {"+30", -1},        {"xyz", -1},   {" 5", -1},   {"5 ", -1},
        {"12a", -1},        {"-1", -1},         {"65535", -1}, {"65536", 0}, {"65537", 1},
        {"32768", -32768},  {"-32768", -32768}, {"-65535", 1}, {"-3a", -1},  {"007", 7},
        {"1000000", 16960},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_int(c.text), c.value) << '"' << c.text << '"';
}

// The argument comes without its leading dash or slash, and a letter with nothing after it leaves
// an empty string, which parse_int reads as 0.
TEST(OptionValue, CopiesWhatFollowsTheLetter) {
    char buffer[50];
    option_value(buffer, "b600");
    EXPECT_STREQ(buffer, "600");
    option_value(buffer, "b");
    EXPECT_STREQ(buffer, "");
}

// The braced initialisers below fill the members by position, so a new or moved member means
// changing current() and DEFAULTS too.
struct settings_now {
    uint16_t zoom;
    int16_t x, y, z, wire, background;
    bool operator==(const settings_now&) const = default;
};

settings_now current() { return {zoom, x_angle, y_angle, z_angle, wire_mode, background_shade}; }

constexpr settings_now DEFAULTS = {300, 0, 0, 0, 0, 0};

// Starting from DEFAULTS makes each comparison also prove that the option left the other settings
// alone.
settings_now with_zoom(uint16_t v) {
    settings_now s = DEFAULTS;
    s.zoom = v;
    return s;
}
settings_now with_x(int16_t v) {
    settings_now s = DEFAULTS;
    s.x = v;
    return s;
}
settings_now with_y(int16_t v) {
    settings_now s = DEFAULTS;
    s.y = v;
    return s;
}
settings_now with_z(int16_t v) {
    settings_now s = DEFAULTS;
    s.z = v;
    return s;
}
settings_now with_wire() {
    settings_now s = DEFAULTS;
    s.wire = 1;
    return s;
}
settings_now with_background(int16_t v) {
    settings_now s = DEFAULTS;
    s.background = v;
    return s;
}

const std::string OPTION_ERROR = "Option error.\n";

// Zoom is unsigned, so the -1 for bad text in -bxyz arrives as 65535. Text after w is ignored:
// -wb600 turns the wire mode on and zoom stays 300.
TEST(ParseOption, LettersSetTheViewSettings) {
    // 48 zeros and a 7 make 49 characters, which with the terminator fill a 50-byte buffer; the
    // leading zeros keep the number itself small, so length alone decides.
    const std::string value49 = std::string(48, '0') + "7";
    const std::string value50 = std::string(49, '0') + "7";
    struct {
        std::string argument;
        settings_now after;
        std::string out;
    } cases[] = {
        {"-b600", with_zoom(600), ""},
        {"-B600", with_zoom(600), ""},
        {"/b600", with_zoom(600), ""},
        {"-b", with_zoom(0), ""},
        {"-bxyz", with_zoom(65535), ""},
        {"-b65536", with_zoom(0), ""},
        {"-b-1", with_zoom(65535), ""},
        {"-X30", with_x(30), ""},
        {"-x-30", with_x(-30), ""},
        {"-x--30", with_x(-1), ""},
        {"-x+30", with_x(-1), ""},
        {"/y45", with_y(45), ""},
        {"-Z-90", with_z(-90), ""},
        {"-c45", with_background(45), ""},
        {"-C-3", with_background(-3), ""},
        {"-w", with_wire(), ""},
        {"/W", with_wire(), ""},
        {"-wb600", with_wire(), ""},
        {"-q", DEFAULTS, OPTION_ERROR},
        {"-", DEFAULTS, OPTION_ERROR},
        {"/", DEFAULTS, OPTION_ERROR},
        {"/model.rok", DEFAULTS, OPTION_ERROR},
        {"-1", DEFAULTS, OPTION_ERROR},
        // The value buffer holds 49 characters; a longer value is refused.
        {"-b" + value49, with_zoom(7), ""},
        {"-b" + value50, DEFAULTS, OPTION_ERROR},
        {"-x" + std::string(300, '9'), DEFAULTS, OPTION_ERROR},
    };
    for (const auto& c : cases) {
        settings_reset();
        ::testing::internal::CaptureStdout();
        // The return value is 0 for refused options too; only the printed text and the unchanged
        // settings tell them apart.
        EXPECT_EQ(parse_option(c.argument.c_str()), 0);
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out) << c.argument;
        EXPECT_TRUE(current() == c.after) << c.argument;
    }
    settings_reset();
}

// A repeat replaces the earlier value and does not add to it (10 then -10 gives -10, not 0),
// whichever case or prefix it is written with.
TEST(ParseOption, LaterOccurrenceWins) {
    settings_reset();
    parse_option("-b600");
    parse_option("-B20");
    parse_option("-x10");
    parse_option("/x-10");
    EXPECT_EQ(zoom, 20);
    EXPECT_EQ(x_angle, -10);
    settings_reset();
}

TEST(ParseOption, QuestionMarkEndsWithStatusZeroAndPrintsNothing) {
    for (const char* help : {"-?", "/?"}) {
        // The help option ends the process instead of returning, so it runs in a child to keep the
        // test program alive.
        const child_result r = run_in_child([&] { parse_option(help); });
        EXPECT_FALSE(r.returned) << help;
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out, "") << help;
    }
}

}  // namespace
