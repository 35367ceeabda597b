// Writes the largest model (10240 points, lines and faces) that the
// benchmarks use, for looking at it or timing the viewer on it by hand.
//
//   make_big_model [file]     (default: largest.rok)
#include <cstdio>
#include <string>

#include "tools/big_model.h"

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "largest.rok";
    const std::string text = big_model_text();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        std::fprintf(stderr, "make_big_model: cannot write %s\n", path.c_str());
        if (file) std::fclose(file);
        return 1;
    }
    std::fclose(file);
    std::printf("%s: %d points, %d lines, %d faces, %zu bytes\n", path.c_str(), BIG_MODEL_ITEMS, BIG_MODEL_ITEMS,
                BIG_MODEL_ITEMS, text.size());
    return 0;
}
