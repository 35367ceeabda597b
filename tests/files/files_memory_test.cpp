// A block of memory registered under a name is what opening that name reads;
// every other name still goes to the disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "files/model_file.h"

namespace {

// Registers blocks of bytes under names, opens them with file_open_read and compares what
// file_read delivers. read_all drains a file from its current position and leaves closing it to
// the caller. The registration outlasts a single test, so the fixture clears it after each one,
// even when an ASSERT has ended the test early.
std::string read_all(host_file* file) {
    std::string text;
    char byte = 0;
    while (file_read(file, &byte, 1) == 1) text += byte;
    return text;
}

class MemoryFiles : public ::testing::Test {
protected:
    void TearDown() override { file_register_memory(nullptr, nullptr, 0); }
};

TEST_F(MemoryFiles, RegisteredNameOpensTheBlockAndOtherNamesTheDisk) {
    static const uint8_t block[] = {'R', 'O', 'K', 0, '\r'};
    file_register_memory("model.rok", block, sizeof block);
    host_file* file = file_open_read("model.rok");
    ASSERT_NE(file, nullptr);
    // The length is given because a string built from the literal alone would stop at the zero
    // byte.
    EXPECT_EQ(read_all(file), std::string("ROK\0\r", 5));
    file_close(file);
    // Two files of one block read independently.
    host_file* a = file_open_read("model.rok");
    host_file* b = file_open_read("model.rok");
    char first = 0;
    EXPECT_EQ(file_read(a, &first, 1), 1u);
    EXPECT_EQ(read_all(b), std::string("ROK\0\r", 5));
    // The first byte of a was taken above, so four remain, although b has been read to its end
    // meanwhile.
    EXPECT_EQ(read_all(a), std::string("OK\0\r", 4));
    file_close(a);
    file_close(b);
    // Names match exactly, including case.
    EXPECT_EQ(file_open_read("MODEL.ROK"), nullptr);
    EXPECT_EQ(file_open_read("/no/such/folder/model.rok"), nullptr);
}

TEST_F(MemoryFiles, RegisteringAgainReplacesAndANullNameRemoves) {
    static const uint8_t first[] = {'1'};
    static const uint8_t second[] = {'2', '2'};
    file_register_memory("m", first, sizeof first);
    file_register_memory("n", second, sizeof second);
    EXPECT_EQ(file_open_read("m"), nullptr);
    host_file* file = file_open_read("n");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_all(file), "22");
    file_close(file);
    // The null name decides: the block passed with it is not registered.
    file_register_memory(nullptr, second, sizeof second);
    EXPECT_EQ(file_open_read("n"), nullptr);
}

TEST_F(MemoryFiles, EmptyBlockOpensAndEndsAtOnce) {
    file_register_memory("empty", nullptr, 0);
    host_file* file = file_open_read("empty");
    ASSERT_NE(file, nullptr);
    char buffer[4];
    EXPECT_EQ(file_read(file, buffer, sizeof buffer), 0u);
    file_close(file);
}

}  // namespace
