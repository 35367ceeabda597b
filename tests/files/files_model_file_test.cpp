// Model files read from disk and from memory, byte by byte and in blocks.
#include <gtest/gtest.h>

#include <csignal>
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

// Whether the file is mapped into this process.
bool mapped_here(const std::string& path) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps) != nullptr) found = std::strstr(line, path.c_str()) != nullptr;
    std::fclose(maps);
    return found;
}

// Whether another program can open the file for writing without waiting:
// dd, told not to wait, keeping the file's length or emptying it.
bool writable_elsewhere(const std::string& path, bool empty_it) {
    const std::string command = "dd if=/dev/null of='" + path + "' oflag=nonblock status=none" +
                                (empty_it ? "" : " conv=notrunc") + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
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

TEST(PlatformWholeFiles, AWriterGetsAHeldFileWhichKeepsWhatItWas) {
    struct sigaction bus_before {
    }, io_before{};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &bus_before), 0);
    ASSERT_EQ(sigaction(SIGIO, nullptr, &io_before), 0);
    const std::vector<uint8_t> bytes = sample_bytes(5 * 4096 + 17);
    const std::string path = write_temp_file("platform_whole_held.bin", bytes);
    file_contents file{};
    ASSERT_TRUE(file_read_whole(path.c_str(), &file));
    EXPECT_TRUE(mapped_here(path));
    EXPECT_FALSE(file_changed_since_read(file));
    // One that asks not to wait is told to try again; the lease's break
    // then puts a copy in place of the mapping and gives the file up, and
    // the writer empties and rewrites it while the copy stays as it was.
    EXPECT_FALSE(writable_elsewhere(path, false));
    EXPECT_FALSE(mapped_here(path));
    EXPECT_TRUE(writable_elsewhere(path, true));
    EXPECT_EQ(file.size, bytes.size());
    EXPECT_EQ(bytes_of(file), bytes);
    EXPECT_FALSE(file_changed_since_read(file));
    file_release_whole(&file);

    // Signal handling is what it was once the file is released.
    struct sigaction bus_after {
    }, io_after{};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &bus_after), 0);
    ASSERT_EQ(sigaction(SIGIO, nullptr, &io_after), 0);
    EXPECT_EQ(reinterpret_cast<void*>(bus_after.sa_handler), reinterpret_cast<void*>(bus_before.sa_handler));
    EXPECT_EQ(reinterpret_cast<void*>(io_after.sa_handler), reinterpret_cast<void*>(io_before.sa_handler));
    std::remove(path.c_str());
}

TEST(PlatformWholeFiles, AFileOpenForWritingIsCopiedNotMapped) {
    const std::vector<uint8_t> bytes = sample_bytes(3 * 4096);
    const std::string path = write_temp_file("platform_whole_written.bin", bytes);
    const int writer = open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    file_contents file{};
    ASSERT_TRUE(file_read_whole(path.c_str(), &file));
    EXPECT_FALSE(mapped_here(path));
    // What the writer does next does not reach the copy.
    ASSERT_EQ(pwrite(writer, "xyz", 3, 0), 3);
    close(writer);
    EXPECT_EQ(bytes_of(file), bytes);
    EXPECT_FALSE(file_changed_since_read(file));
    file_release_whole(&file);
    std::remove(path.c_str());
}

}  // namespace
