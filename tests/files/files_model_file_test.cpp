// Model files read from disk and from memory, byte by byte and in blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "files/model_file.h"
#include "tests/support/temp_path.h"

namespace {

// More than one buffer's worth, with a pattern that does not repeat per KiB.
std::vector<uint8_t> sample_bytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++) bytes[i] = static_cast<uint8_t>((i * 31 + i / 251) & 0xFF);
    return bytes;
}

std::string write_temp_file(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = temp_path(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

std::vector<uint8_t> read_one_at_a_time(host_file* file) {
    std::vector<uint8_t> got;
    uint8_t byte = 0;
    while (file_read(file, &byte, 1) == 1) got.push_back(byte);
    return got;
}

// Reads in uneven blocks, some larger than the file's buffer.
std::vector<uint8_t> read_in_blocks(host_file* file) {
    const size_t blocks[] = {1, 3, 100000, 7, 1, 65536, 250000};
    std::vector<uint8_t> got;
    for (size_t n : blocks) {
        std::vector<uint8_t> chunk(n);
        const size_t done = file_read(file, chunk.data(), n);
        got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<long>(done));
    }
    return got;
}

TEST(PlatformFiles, DiskFileReadsEveryByteOnce) {
    // Bytes that text mode would change (CR, LF, 1A) come through untouched.
    std::vector<uint8_t> bytes = sample_bytes(200003);
    bytes[0] = '\r';
    bytes[1] = '\n';
    bytes[2] = 0x1A;
    const std::string path = write_temp_file("platform_files_disk.bin", bytes);

    host_file* file = file_open_read(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_one_at_a_time(file), bytes);
    uint8_t byte = 0;
    EXPECT_EQ(file_read(file, &byte, 1), 0u);
    file_close(file);

    file = file_open_read(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_in_blocks(file), bytes);
    file_close(file);
    std::remove(path.c_str());
}

TEST(PlatformFiles, MemoryFileReadsItsBlock) {
    const std::vector<uint8_t> bytes = sample_bytes(150001);
    host_file* file = file_open_memory(bytes.data(), bytes.size());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_one_at_a_time(file), bytes);
    file_close(file);

    file = file_open_memory(bytes.data(), bytes.size());
    EXPECT_EQ(read_in_blocks(file), bytes);
    file_close(file);
}

// file_getc mixed with reads of one byte and of blocks, across the refills
// of a disk file's buffer: every byte once, in order, then -1 and no more.
std::vector<uint8_t> read_mixed(host_file* file) {
    std::vector<uint8_t> got;
    for (size_t round = 0;; ++round) {
        if (round % 5 == 4) {
            std::vector<uint8_t> chunk(round % 3 == 0 ? 70000 : 13);
            const size_t done = file_read(file, chunk.data(), chunk.size());
            got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<long>(done));
            if (done < chunk.size()) break;
        } else {
            const int byte = file_getc(file);
            if (byte < 0) break;
            EXPECT_LE(byte, 255);
            got.push_back(static_cast<uint8_t>(byte));
        }
    }
    EXPECT_EQ(file_getc(file), -1);
    EXPECT_EQ(file_getc(file), -1);
    return got;
}

TEST(PlatformFiles, GetcGivesEveryByteOnceAndThenMinusOne) {
    std::vector<uint8_t> bytes = sample_bytes(200003);
    bytes[0] = 0x00;
    bytes[1] = 0xFF;
    bytes[65535] = 0xFF;
    bytes[65536] = 0x00;
    const std::string path = write_temp_file("platform_files_getc.bin", bytes);
    host_file* file = file_open_read(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_mixed(file), bytes);
    file_close(file);
    std::remove(path.c_str());

    file = file_open_memory(bytes.data(), bytes.size());
    EXPECT_EQ(read_mixed(file), bytes);
    file_close(file);

    for (host_file* empty : {file_open_memory(nullptr, 0), file_open_memory(bytes.data(), 0)}) {
        EXPECT_EQ(file_getc(empty), -1);
        file_close(empty);
    }
}

TEST(PlatformFiles, EmptyFilesReadNothing) {
    const std::string path = write_temp_file("platform_files_empty.bin", {});
    uint8_t byte = 0;
    host_file* file = file_open_read(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file_read(file, &byte, 1), 0u);
    file_close(file);
    std::remove(path.c_str());

    file = file_open_memory(nullptr, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file_read(file, &byte, 1), 0u);
    file_close(file);
}

TEST(PlatformFiles, MissingFilesAndFoldersDoNotOpen) {
    EXPECT_EQ(file_open_read(temp_path("no-such-file.rok").c_str()), nullptr);
    EXPECT_EQ(file_open_read(testing::TempDir().c_str()), nullptr);
    EXPECT_EQ(file_open_read(""), nullptr);
    file_close(nullptr);
}

// ---- whole files ----

std::vector<uint8_t> bytes_of(const file_contents& contents) {
    return std::vector<uint8_t>(contents.data, contents.data + contents.size);
}

// Whether another program can open the file for writing without waiting:
// dd, told not to wait, keeping the file's length or emptying it.
bool writable_elsewhere(const std::string& path, bool empty_it) {
    const std::string command = "dd if=/dev/null of='" + path + "' oflag=nonblock status=none" +
                                (empty_it ? "" : " conv=notrunc") + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

void append_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A new file written beside the path and renamed over it, as editors save.
void replace_by_rename(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string fresh = write_temp_file("platform_whole_fresh.bin", bytes);
    ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
}

// The time of the file's last write moved by a second.
void move_write_time(const std::string& path) {
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {info.st_mtim.tv_sec + 1, info.st_mtim.tv_nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(PlatformWholeFiles, DiskFilesComeWholeAndUnchanged) {
    std::vector<uint8_t> bytes = sample_bytes(200003);
    bytes[0] = '\r';
    bytes[200002] = 0x1A;
    const std::string path = write_temp_file("platform_whole.bin", bytes);
    file_contents first{}, second{};
    ASSERT_TRUE(file_read_whole(path.c_str(), &first));
    // A second file while the first is held comes whole as well.
    ASSERT_TRUE(file_read_whole(path.c_str(), &second));
    EXPECT_EQ(bytes_of(first), bytes);
    EXPECT_EQ(bytes_of(second), bytes);
    EXPECT_FALSE(file_changed_since_read(first));
    EXPECT_FALSE(file_changed_since_read(second));
    file_release_whole(&second);
    file_release_whole(&first);
    EXPECT_EQ(first.data, nullptr);
    EXPECT_EQ(first.size, 0u);

    // An empty file, and a registered block, come whole too.
    const std::string empty = write_temp_file("platform_whole_empty.bin", {});
    ASSERT_TRUE(file_read_whole(empty.c_str(), &first));
    EXPECT_EQ(first.size, 0u);
    file_release_whole(&first);
    file_register_memory("block.rok", bytes.data(), 1000);
    ASSERT_TRUE(file_read_whole("block.rok", &first));
    EXPECT_EQ(bytes_of(first), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000));
    EXPECT_FALSE(file_changed_since_read(first));
    file_release_whole(&first);
    file_register_memory(nullptr, nullptr, 0);
    std::remove(path.c_str());
    std::remove(empty.c_str());
}

// What is done to a file once it has been read does not reach what was
// read, nor makes it a changed read; and a file held by the program keeps
// no other program waiting.
TEST(PlatformWholeFiles, WhatIsDoneAfterTheReadLeavesItAsItWas) {
    const std::vector<uint8_t> bytes = sample_bytes(5 * 4096 + 17);
    const std::vector<uint8_t> other = sample_bytes(777);
    const struct {
        const char* what;
        void (*act)(const std::string& path, const std::vector<uint8_t>& other);
    } cases[] = {
        {"opened for writing by a program that does not wait",
         [](const std::string& path, const std::vector<uint8_t>&) { EXPECT_TRUE(writable_elsewhere(path, false)); }},
        {"emptied by a program that does not wait",
         [](const std::string& path, const std::vector<uint8_t>&) { EXPECT_TRUE(writable_elsewhere(path, true)); }},
        {"appended to", append_bytes},
        {"replaced by a new file renamed over its name", replace_by_rename},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write_temp_file("platform_whole_after.bin", bytes);
        file_contents file{};
        ASSERT_TRUE(file_read_whole(path.c_str(), &file));
        c.act(path, other);
        EXPECT_EQ(bytes_of(file), bytes);
        EXPECT_FALSE(file_changed_since_read(file));
        file_release_whole(&file);
        std::remove(path.c_str());
    }

    // A writer that had the file open before the read: what it writes next
    // does not reach the block either.
    const std::string path = write_temp_file("platform_whole_written.bin", bytes);
    const int writer = open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    file_contents file{};
    ASSERT_TRUE(file_read_whole(path.c_str(), &file));
    ASSERT_EQ(pwrite(writer, "xyz", 3, 0), 3);
    close(writer);
    EXPECT_EQ(bytes_of(file), bytes);
    EXPECT_FALSE(file_changed_since_read(file));
    file_release_whole(&file);

    // Read again, a file replaced by rename gives the new file's bytes.
    replace_by_rename(path, other);
    ASSERT_TRUE(file_read_whole(path.c_str(), &file));
    EXPECT_EQ(bytes_of(file), other);
    EXPECT_FALSE(file_changed_since_read(file));
    file_release_whole(&file);
    std::remove(path.c_str());
}

// What a change made between the read's first look at the file and its
// first read (through the test seam) does: the read gives the file as it
// then is, and says whether the open file was written meanwhile.
struct change_during_read {
    void (*change)(const std::string& path);
    std::string path;
};

void make_change(void* context) {
    auto* c = static_cast<change_during_read*>(context);
    c->change(c->path);
}

TEST(PlatformWholeFiles, AChangeWhileTheFileIsReadIsSeenAndARenameIsNot) {
    const std::vector<uint8_t> bytes = sample_bytes(200003);
    const std::vector<uint8_t> tail = sample_bytes(3 * 200003 + 5);
    std::vector<uint8_t> rewritten = bytes;
    std::memcpy(rewritten.data() + 100, "xyz", 3);
    const struct {
        const char* what;
        void (*change)(const std::string& path);
        bool changed;
        std::vector<uint8_t> read;
    } cases[] = {
        {"left alone", [](const std::string&) {}, false, bytes},
        {"appended to",
         [](const std::string& path) {
             append_bytes(path, {'a', 'b', 'c'});
         },
         true,
         [&] {
             std::vector<uint8_t> v = bytes;
             v.insert(v.end(), {'a', 'b', 'c'});
             return v;
         }()},
        {"appended to with more than thrice its size",
         [](const std::string& path) { append_bytes(path, sample_bytes(3 * 200003 + 5)); }, true,
         [&] {
             std::vector<uint8_t> v = bytes;
             v.insert(v.end(), tail.begin(), tail.end());
             return v;
         }()},
        {"shortened", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 1000), 0); }, true,
         std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000)},
        {"written in place, its size kept, a second later",
         [](const std::string& path) {
             const int fd = open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, "xyz", 3, 100), 3);
             close(fd);
             move_write_time(path);
         },
         true, rewritten},
        {"its permissions changed", [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0400), 0); }, false,
         bytes},
        {"replaced by a new file renamed over its name",
         [](const std::string& path) {
             replace_by_rename(path, {'n', 'e', 'w'});
         },
         false, bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        change_during_read context = {c.change, write_temp_file("platform_whole_during.bin", bytes)};
        file_set_whole_read_pause(make_change, &context);
        file_contents file{};
        const bool read = file_read_whole(context.path.c_str(), &file);
        file_set_whole_read_pause(nullptr, nullptr);
        ASSERT_TRUE(read);
        EXPECT_TRUE(bytes_of(file) == c.read);
        EXPECT_EQ(file_changed_since_read(file), c.changed);
        file_release_whole(&file);
        std::remove(context.path.c_str());
    }
}

// The comparison of the two looks: the size and the time of the last write,
// to the nanosecond; the file's other times (a change of its permissions,
// a read) do not count.
TEST(PlatformWholeFiles, TwoLooksDifferInSizeOrWriteTime) {
    struct stat before {};
    before.st_size = 4096;
    before.st_mtim = {1700000000, 500};
    before.st_ctim = {1700000000, 500};
    before.st_atim = {1700000000, 500};
    const struct {
        const char* what;
        void (*alter)(struct stat& s);
        bool changed;
    } cases[] = {
        {"the same", [](struct stat&) {}, false},
        {"a byte longer", [](struct stat& s) { s.st_size += 1; }, true},
        {"a byte shorter", [](struct stat& s) { s.st_size -= 1; }, true},
        {"written a second later", [](struct stat& s) { s.st_mtim.tv_sec += 1; }, true},
        {"written a nanosecond later", [](struct stat& s) { s.st_mtim.tv_nsec += 1; }, true},
        {"its status changed later", [](struct stat& s) { s.st_ctim.tv_sec += 5; }, false},
        {"read later", [](struct stat& s) { s.st_atim.tv_nsec += 7; }, false},
    };
    for (const auto& c : cases) {
        struct stat after = before;
        c.alter(after);
        EXPECT_EQ(file_stat_changed(before, after), c.changed) << c.what;
        EXPECT_EQ(file_stat_changed(after, before), c.changed) << c.what;
    }
}

}  // namespace
