// The rasteriser demo: eight drawing stages, each followed by a key wait.
#pragma once
#include <cstdint>

extern const char* const dithdemo_usage;  // the program's part of --help

void dithdemo_main();
int16_t demo_rand();  // 0..32767, the portable generator with seed 1
void demo_srand(uint32_t seed);
