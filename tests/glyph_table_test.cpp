#include "core/glyph_table.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace {

/// Adds every glyph of `stream` in turn, as a band's pass does, and checks each number against
/// the order of first occurrence; then that the table keeps the glyphs by number.
void ExpectFirstOccurrenceNumbers(const std::vector<std::uint64_t> &stream)
{
    GlyphTable table;
    std::map<std::uint64_t, int> numbers;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const int next = static_cast<int>(numbers.size());
        const int expected = numbers.emplace(stream[i], next).first->second;
        ASSERT_EQ(table.findOrAdd(stream[i], next), expected) << "glyph " << i;
    }
    for (const auto &[glyph, number] : numbers)
        EXPECT_EQ(table.glyphs()[static_cast<std::size_t>(number)], glyph) << number;
}

} // namespace

TEST(GlyphTable, NumbersGlyphsInOrderOfFirstOccurrence)
{
    std::mt19937_64 random(17);
    // Pools of 1 to 256 glyphs drawn 256 times, the glyphs random or a few bits apart (which
    // a weak hash would put into the same places); and 256 distinct glyphs, the most a table
    // holds, among them the glyph 0.
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint64_t> pool(1 + random() % 256);
        for (std::size_t g = 0; g < pool.size(); ++g)
            pool[g] = round % 2 ? random() : g << (round % 7 * 8);
        std::vector<std::uint64_t> stream;
        for (int i = 0; i < 256; ++i)
            stream.push_back(round % 10 == 9 ? pool[static_cast<std::size_t>(i) % pool.size()]
                                             : pool[random() % pool.size()]);
        ExpectFirstOccurrenceNumbers(stream);
        if (HasFailure())
            return;
    }
    std::vector<std::uint64_t> distinct;
    for (std::uint64_t g = 0; g < 256; ++g)
        distinct.push_back(g * 0x0101010101010101u);
    ExpectFirstOccurrenceNumbers(distinct);
}

TEST(GlyphTable, GlyphsWhoseSearchBeginsAtTheSamePlaceOrAtTheLastOne)
{
    // Glyphs that all begin at the last place, and glyphs that begin at place 0, where the
    // search of the first ones goes on after wrapping around.
    std::mt19937_64 random(3);
    std::vector<std::uint64_t> last;
    std::vector<std::uint64_t> first;
    while (last.size() < 6 || first.size() < 3) {
        const std::uint64_t glyph = random();
        const unsigned place = GlyphTable::FirstPlace(glyph);
        if (place == GlyphTable::Places - 1 && last.size() < 6)
            last.push_back(glyph);
        else if (place == 0 && first.size() < 3)
            first.push_back(glyph);
    }
    std::vector<std::uint64_t> stream = last;
    stream.insert(stream.end(), first.begin(), first.end());
    stream.insert(stream.end(), last.rbegin(), last.rend());
    stream.insert(stream.end(), first.rbegin(), first.rend());
    ExpectFirstOccurrenceNumbers(stream);
}
