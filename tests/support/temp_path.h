// Scratch file names for tests, unique per test process, so that test
// binaries of several build folders can run at the same time.
#pragma once
#include <string>

// testing::TempDir() + "moxel-<pid>-" + name. Nothing is created.
std::string temp_path(const std::string& name);
