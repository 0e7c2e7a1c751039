/*
 * Builds export sets in memory from seeded numbers or from the example scene, and writes them as
 * three files each. The generators fill the font band by band through placeGlyph and then draw the
 * screen and colour bytes from the same Mixer, so the order of the draws is part of what a seed
 * means. WriteSets picks a generator by kind and number and stops at the first error. Loading the
 * scene goes through the global Store, with a MessageCatcher turning an error box into a returned
 * string.
 */
#include "sample_sets.h"

#include "core/input_files.h"
#include "mixer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// A glyph whose two low bytes hold id, so that different ids never give the same glyph;
/// the other six bytes are noise.
std::uint64_t glyphWithId(Mixer &mixer, std::uint32_t id)
{
    // The shift clears the low 16 bits for id, so ids up to 65,535 stay distinct whatever the
    // noise is.
    return (mixer.next() << 16) | (id & 0xFFFFu);
}

/// Puts glyph at scan position i (input charset i / 32, column i % 32) of band k.
void placeGlyph(SampleSet &set, int k, int i, std::uint64_t glyph)
{
    // A band takes 32 glyphs of 8 bytes, 256 bytes, from each input charset. With k = 2 and i =
    // 37, f is 1 and c is 5, so the glyph goes to 1024 + 512 + 40 = 1576.
    const int f = i / ScreenColumns;
    const int c = i % ScreenColumns;
    std::memcpy(&set.font[static_cast<std::size_t>(f * CharsetBytes + k * 256 + c * GlyphBytes)],
                &glyph, GlyphBytes);
}

constexpr int BandPositions = InputCharsetCount * ScreenColumns; // 256

std::string writeFile(const std::string &path, const Byte *bytes, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return path + ": " + std::strerror(errno);
    std::string error;
    if (::write(fd, bytes, size) != static_cast<ssize_t>(size))
        error = path + ": cannot write: " + std::strerror(errno);
    // The descriptor is closed after a failed write too, but an error of close is reported only if
    // there was none before it.
    if (::close(fd) != 0 && error.empty())
        error = path + ": " + std::strerror(errno);
    return error;
}

} // namespace

ScratchFolder::ScratchFolder()
{
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "trelk-bench-XXXXXX").string();
    // mkdtemp replaces the X's in pattern itself, so path_ is taken from it afterwards and stays
    // empty on failure.
    if (!error && ::mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    if (path_.empty())
        return;
    // With an error code remove_all reports a failed removal instead of throwing, which would end
    // the program from a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string SampleSet::write(const std::string &base) const
{
    std::string error = writeFile(base + ".FNT", font.data(), font.size());
    if (error.empty())
        error = writeFile(base + ".SCR", screen.data(), screen.size());
    if (error.empty())
        error = writeFile(base + ".COL", colours.data(), colours.size());
    return error;
}

std::string MakePicture(Picture picture, SampleSet &set)
{
    if (picture == Picture::Scene) {
        // Must exist before the load, since it catches only messages shown during its lifetime.
        const MessageCatcher catcher;
        LoadInputSet(EXAMPLES_DIR "/scene.FNT", {}, {});
        if (!(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded))
            return catcher.first().empty() ? "cannot load the example scene" : catcher.first();
        set.font = Store.InputCharsets;
        set.screen = Store.InputScreen;
        set.colours = Store.InputColourTables;
        return {};
    }

    // The fixed seed gives the same picture in each run; this path leaves the Store alone.
    set = WorstSet(0x5EED);
    return {};
}

SampleSet WorstSet(std::uint64_t seed)
{
    Mixer mixer(seed);
    SampleSet set;
    for (int k = 0; k < OutputCharsetCount; ++k) {
        // The position serves as the id, so no glyph repeats within a band.
        for (int i = 0; i < BandPositions; ++i)
            placeGlyph(set, k, i, glyphWithId(mixer, static_cast<std::uint32_t>(i)));
    }
    for (Byte &b : set.screen)
        b = static_cast<Byte>(mixer.next());
    for (Byte &b : set.colours)
        b = static_cast<Byte>(mixer.next());
    return set;
}

SampleSet RandomSet(std::uint64_t seed)
{
    Mixer mixer(seed);
    SampleSet set;
    std::array<std::uint64_t, BandPositions> pool;
    for (int k = 0; k < OutputCharsetCount; ++k) {
        // Gives 1 to 256. Entries from poolSize on are not set for this band, and the modulo below
        // keeps them from being drawn. Since draws repeat, even a pool of 256 yields only about
        // 162 distinct glyphs.
        const auto poolSize = 1 + mixer.next() % BandPositions;
        for (std::uint64_t g = 0; g < poolSize; ++g)
            pool[g] = mixer.next();
        for (int i = 0; i < BandPositions; ++i)
            placeGlyph(set, k, i, pool[mixer.next() % poolSize]);
    }
    for (Byte &b : set.screen)
        b = static_cast<Byte>(mixer.next());
    for (Byte &b : set.colours)
        b = static_cast<Byte>(mixer.next());
    return set;
}

SampleSet MixedSet(int n, const SampleSet &scene)
{
    // Sets 0 and 4 are the scene, 1, 2 and 5 varied, 3 and 7 random; n is also the seed, so the
    // generated sets differ.
    switch (n % 4) {
    case 0:
        return scene;
    case 3:
        return RandomSet(static_cast<std::uint64_t>(n));
    default:
        return VariedSet(static_cast<std::uint64_t>(n));
    }
}

// The folder must exist and error must be empty on entry, or nothing is written. The path of a set
// whose write failed is listed too, so check error before using the result.
std::vector<std::string> WriteSets(SetKind kind, int count, const std::string &folder,
                                   std::string &error)
{
    SampleSet scene;
    if (kind == SetKind::Mixed)
        error = MakePicture(Picture::Scene, scene);
    std::vector<std::string> fonts;
    for (int n = 0; n < count && error.empty(); ++n) {
        const std::string number = std::to_string(n);
        // Pads to four digits: 7 becomes 0007, while 12345 stays as it is. The test keeps the
        // unsigned subtraction from wrapping for longer numbers.
        const std::string base =
            folder + "/set" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number;
        const SampleSet set =
            kind == SetKind::Mixed ? MixedSet(n, scene) : WorstSet(static_cast<std::uint64_t>(n));
        error = set.write(base);
        fonts.push_back(base + ".FNT");
    }
    return fonts;
}

SampleSet VariedSet(std::uint64_t seed)
{
    Mixer mixer(seed);
    SampleSet set;
    std::array<std::uint64_t, 80> pool;
    for (int k = 0; k < OutputCharsetCount; ++k) {
        // Gives 24 to 80, and 80 is the size of pool.
        const int poolSize = 24 + static_cast<int>(mixer.next() % 57);
        for (int g = 0; g < poolSize; ++g)
            pool[static_cast<std::size_t>(g)] = glyphWithId(mixer, static_cast<std::uint32_t>(g));
        // Runs of one glyph, as a texture gives, between which a picture's outlines bring
        // other glyphs of the pool.
        for (int i = 0; i < BandPositions;) {
            const std::uint64_t glyph = pool[mixer.next() % static_cast<std::uint64_t>(poolSize)];
            // Cuts the last run at the band's end: at i = 254 a run of 4 becomes 2. Position 256
            // would lie beyond the eighth charset.
            const int run = std::min(1 + static_cast<int>(mixer.next() % 4), BandPositions - i);
            for (int j = 0; j < run; ++j)
                placeGlyph(set, k, i++, glyph);
        }
    }
    // Sets bit 7 in about one byte of eight, with the lower seven bits arbitrary.
    for (Byte &b : set.screen)
        b = static_cast<Byte>((mixer.next() % 8 == 0 ? 0x80 : 0) | (mixer.next() & 0x7F));
    for (Byte &b : set.colours)
        b = static_cast<Byte>(mixer.next());
    return set;
}

MessageCatcher::MessageCatcher()
{
    // The handler holds this object's address, so the destructor must put the previous one back;
    // nested catchers have to end in reverse order.
    previous_ = SetMessageHandler([this](const MessageRequest &message) {
        if (!first_.empty())
            return;
        first_ = (message.context.path.empty() ? "" : message.context.path + ": ") + message.text;
        if (!message.context.reason.empty())
            first_ += " (" + message.context.reason + ")";
    });
}

MessageCatcher::~MessageCatcher()
{
    SetMessageHandler(previous_);
}
