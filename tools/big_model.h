// The largest model a ROK file can hold: 10240 points, 10240 lines and 10240
// faces, every index valid, fitting the picture at the default zoom. It is
// made from a fixed recipe with no randomness, so every run gives the same
// bytes; the benchmarks and tools/make_big_model write it out.
#pragma once
#include <string>

constexpr int BIG_MODEL_ITEMS = 10240;

// The whole file: "ROKU4" header, sections and palette, CR-terminated lines.
std::string big_model_text();
