// Writes the hostile model files of the tests into a folder, as seeds for
// the viewer's fuzz corpus. Usage: write_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/hostile_models.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<hostile_file> files;
    for (const auto& group :
         {hostile_failure_classes(), hostile_number_files(), hostile_index_files(), hostile_noise_files(),
          hostile_cuts(hostile_base_model(), 29), hostile_zero_blocks(hostile_base_model(), 61)}) {
        files.insert(files.end(), group.begin(), group.end());
    }
    // Seeds stay small: the fuzzer mutates short files far faster.
    int written = 0;
    for (const hostile_file& file : files) {
        if (file.bytes.size() > 16384) continue;
        std::ofstream out(std::string(argv[1]) + "/hostile_" + file.name + ".rok", std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        written += out.good();
    }
    std::printf("%d seed files\n", written);
    return written > 0 ? 0 : 1;
}
