// Reading ROK model files: the line reader, the keyword test, and the two
// passes over the file (check_model sizes the store, load_model fills it).
// Both passes end the program on every failure, with the message and status
// a user of the original viewer would see.
#pragma once
#include <cstdint>

struct host_file;

constexpr int ROK_LINE_SIZE = 132;   // 131 bytes of text and the terminating 0
extern char rok_line[ROK_LINE_SIZE];

int read_line(char* buffer, host_file* file);
bool keyword_is(const char* line, const char* keyword);
int16_t rok_int(const char* line);      // atol, low 16 bits
int32_t rok_coord(const char* line);    // atof x 512, truncated, clamped, NaN -> 0
int16_t palette_darkness_of(int16_t c0, int16_t c1, int16_t c2);

void check_model(int argc, char** argv);
void load_model(int argc, char** argv);
