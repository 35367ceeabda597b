// The viewer program: entry, option scan, start-up and the interactive loop.
#pragma once
#include <cstdint>

extern const char* const moxelfx_usage;   // the program's part of --help

int moxelfx_main(int argc, char** argv);   // does not return normally

int parse_option(const char* text);
void option_value(char* buffer, const char* text);
int16_t parse_int(const char* text);

[[noreturn]] void viewer_startup(int argc, char** argv);
[[noreturn]] void viewer_loop();
int16_t poll_key(int16_t function);
