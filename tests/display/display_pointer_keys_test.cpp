// The mouse as key words: a drag types one arrow key per 32 pixels of the
// picture, across before up or down, PgUp/PgDn with Shift, nothing without a
// button held; the wheel one Insert or Delete per notch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/pointer_keys.h"
#include "host/keyboard.h"

namespace {

uint16_t key(const char* name) {
    uint16_t word = 0;
    EXPECT_TRUE(kbd_parse_key_name(name, &word)) << name;
    return word;
}

std::vector<uint16_t> keys(std::initializer_list<const char*> names) {
    std::vector<uint16_t> words;
    for (const char* name : names) words.push_back(key(name));
    return words;
}

TEST(PointerKeys, DragTypesOneKeyPerStep) {
    const struct {
        int x, y;
        bool shift;
        std::vector<uint16_t> words;
    } moves[] = {
        {231, 131, false, {}},               // less than a step each way
        {232, 100, false, keys({"Right"})},  // exactly one step across
        {200, 100, false, keys({"Left"})},   // and back
        {200, 164, false, keys({"Down", "Down"})},
        {264, 100, false, keys({"Right", "Right", "Up", "Up"})},  // across first
        {296, 68, true, keys({"PgDn", "PgUp"})},                  // Shift: right and up
        {264, 100, true, keys({"PgUp", "PgDn"})},                 // left and down
    };
    pointer_drag drag;
    pointer_press(&drag, 200, 100);
    for (const auto& move : moves) {
        SCOPED_TRACE(std::to_string(move.x) + "," + std::to_string(move.y));
        EXPECT_EQ(pointer_move(&drag, move.x, move.y, move.shift), move.words);
    }
    pointer_release(&drag);
    EXPECT_TRUE(pointer_move(&drag, 600, 400, false).empty()) << "no button held";
    pointer_press(&drag, 600, 400);
    EXPECT_TRUE(pointer_move(&drag, 601, 431, false).empty()) << "a new drag starts where the button went down";
}

TEST(PointerKeys, WheelTypesInsertAwayAndDeleteTowards) {
    EXPECT_EQ(pointer_wheel(1), keys({"Insert"}));
    EXPECT_EQ(pointer_wheel(-2), keys({"Delete", "Delete"}));
    EXPECT_TRUE(pointer_wheel(0).empty());
    EXPECT_EQ(pointer_wheel(-2147483647 - 1).size(), 64u) << "a wild count stays within reason";
}

}  // namespace
