/*
 * Joins strings only; the same name gives one path throughout a process.
 */
#include "tests/support/temp_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

std::string temp_path(const std::string& name) {
    return testing::TempDir() + "moxel-" + std::to_string(getpid()) + "-" + name;
}
