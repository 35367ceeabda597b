// The drawing order for keys of every spread: keys close together are
// ordered by one counting pass over their ranks, keys far apart by a radix
// sort; either way the order must be the one the bubble sort of strictly-less
// exchanges reaches from the order before, ties included. The cases sit on
// both sides of the point where one way gives way to the other.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/store.h"
#include "render/render.h"

namespace {

void bubble_sort_order(std::vector<uint16_t>& order, const std::vector<int32_t>& keys) {
    const size_t n = order.size();
    for (size_t p = 0; p + 1 < n; ++p) {
        for (size_t k = 0; k + 1 < n - p; ++k) {
            if (keys[order[k]] < keys[order[k + 1]]) std::swap(order[k], order[k + 1]);
        }
    }
}

struct spread_case {
    uint16_t faces;
    int32_t low;      // smallest key
    uint32_t spread;  // largest key minus smallest
};

class SortSpread : public ::testing::TestWithParam<spread_case> {
protected:
    void TearDown() override { store_reset(); }
};

TEST_P(SortSpread, OrderIsTheBubbleSortOrder) {
    const spread_case c = GetParam();
    store_alloc(1, 1, c.faces);
    std::mt19937 rng(c.faces ^ c.spread);
    std::vector<uint16_t> expected(c.faces);
    // Start from a shuffled order, as a previous frame may leave it.
    for (uint16_t i = 0; i < c.faces; ++i) expected[i] = i;
    std::shuffle(expected.begin(), expected.end(), rng);
    for (uint16_t i = 0; i < c.faces; ++i) draw_order[i] = expected[i];
    for (int round = 0; round < 2; ++round) {
        // Both ends of the spread are present; half the keys repeat a few
        // values, so ties are many.
        std::vector<int32_t> keys(c.faces);
        for (uint16_t i = 0; i < c.faces; ++i) {
            const uint32_t offset = i == 0        ? 0
                                    : i == 1      ? c.spread
                                    : (rng() % 2) ? static_cast<uint32_t>(rng() % 5) * (c.spread / 4)
                                                  : static_cast<uint32_t>(rng() % (uint64_t{c.spread} + 1));
            keys[i] = static_cast<int32_t>(static_cast<uint32_t>(c.low) + offset);
            depth_keys[i] = keys[i];
        }
        bubble_sort_order(expected, keys);
        sort_draw_order();
        for (uint16_t i = 0; i < c.faces; ++i)
            ASSERT_EQ(draw_order[i], expected[i])
                << "faces " << c.faces << " spread " << c.spread << " round " << round << " position " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Spreads, SortSpread,
                         ::testing::Values(spread_case{2, -1, 1}, spread_case{5, 0, 3}, spread_case{40, -20, 39},
                                           spread_case{300, -160, 320}, spread_case{300, 1000, 4800},
                                           spread_case{300, 1000, 4816}, spread_case{4095, -30000, 65535},
                                           spread_case{4094, -30000, 65535}, spread_case{4096, 0, 65536},
                                           spread_case{1000, INT32_MAX - 2000, 2000},
                                           spread_case{1000, INT32_MIN, 2000}, spread_case{64, INT32_MIN, UINT32_MAX}),
                         [](const ::testing::TestParamInfo<spread_case>& info) {
                             return std::to_string(info.index) + "_faces" + std::to_string(info.param.faces) +
                                    "_spread" + std::to_string(info.param.spread);
                         });

}  // namespace
