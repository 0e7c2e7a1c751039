/*
 * Builds the inputs that the tests convert and reads back what came of them. Sets are made glyph
 * by glyph in memory and written as three files; pixels are decoded here from the raw bytes of a
 * font or an output file, so that pictures can be compared by value. Folder trees become maps of
 * text, of which two can be compared. Paths pass through one pair of UTF-8 conversions, and a file
 * that cannot be opened raises an exception, which GoogleTest reports as a failure. The fixture
 * resets the global Store before each test, and SlotGlyph reads from that same Store.
 */
#include "test_support.h"

#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "conversion/set_conversion.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// A path made from a plain char string would be read in the system's code page on Windows; the
// u8string marks the same bytes as UTF-8.
fs::path Utf8Path(const std::string &path)
{
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8Name(const fs::path &path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(Utf8Path(path_)))
        names.push_back(Utf8Name(entry.path().filename()));
    // The directory iterator promises no order, and callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and write then does nothing, so this one
    // check covers both.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string &path)
{
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string &path)
{
    // A link whose target is gone therefore counts as existing. With the error code a status that
    // cannot be read gives false and does not throw.
    std::error_code error; // a link is not followed
    return fs::exists(fs::symlink_status(Utf8Path(path), error));
}

void ChildProcess::readCaptured(RunResult &result) const
{
    // A program stopped before it started has made no files to read.
    const auto captured = [&](const char *name) {
        const std::string path = capture_ / name;
        const Bytes bytes = Exists(path) ? ReadBytes(path) : Bytes();
        return std::string(bytes.begin(), bytes.end());
    };
    if (capturesOutput_)
        result.out = captured("stdout");
    result.err = captured("stderr");
}

RunResult RunProgram(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &options)
{
    return ChildProcess(program, args, options).wait();
}

std::map<std::string, std::string> Snapshot(const std::string &root)
{
    std::map<std::string, std::string> tree;
    for (const auto &entry : fs::recursive_directory_iterator(Utf8Path(root))) {
        const std::string path = Utf8Name(entry.path());
        // Cuts off root and one separator: with root /tmp/a, /tmp/a/b/c becomes b/c. So root must
        // be given without a slash at its end.
        const std::string name = path.substr(root.size() + 1);
        // The status is that of the link itself, so a link is not recorded as its target. The word
        // in front keeps the kinds apart: a file that holds the text folder is "file folder", not
        // "folder".
        switch (entry.symlink_status().type()) {
        case fs::file_type::symlink:
            tree[name] = "link to " + Utf8Name(fs::read_symlink(entry.path()));
            break;
        case fs::file_type::directory:
            tree[name] = "folder";
            break;
        case fs::file_type::regular: {
            const Bytes bytes = ReadBytes(path);
            tree[name] = "file " + std::string(bytes.begin(), bytes.end());
            break;
        }
        case fs::file_type::fifo:
            tree[name] = "fifo";
            break;
        case fs::file_type::character:
            tree[name] = "character device";
            break;
        case fs::file_type::block:
            tree[name] = "block device";
            break;
        default:
            tree[name] = "other";
            break;
        }
    }
    return tree;
}

std::vector<std::string> Changes(const std::map<std::string, std::string> &expected,
                                 const std::map<std::string, std::string> &actual)
{
    std::vector<std::string> changes;
    for (const auto &[name, entry] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end())
            changes.push_back(name + ": missing");
        else if (found->second != entry)
            changes.push_back(name + ": now " + found->second.substr(0, 24) + "... of " +
                              std::to_string(found->second.size()) + " bytes");
    }
    for (const auto &[name, entry] : actual) {
        if (!expected.contains(name))
            changes.push_back(name + ": new " + entry.substr(0, 6));
    }
    return changes;
}

namespace {
// The input font is stored by screen position: four rows of 32 eight-byte glyphs fill a charset of
// 1024 bytes. Row 5, column 3 lies at 1024 + 256 + 24 = 1304.
int fontOffset(int row, int column)
{
    return (row / 4) * CharsetBytes + (row % 4) * 256 + column * GlyphBytes;
}

// A byte holds four pixels of two bits, the leftmost in the top bits: 0x1B gives 0, 1, 2, 3 for x
// from 0 to 3.
int pixelOf(const std::uint8_t *glyph, int x, int y)
{
    return glyph[y % 8] >> (6 - 2 * (x % 4)) & 3;
}
} // namespace

void ExportSet::setGlyph(int row, int column, std::uint64_t glyph)
{
    SetGlyphAtPosition(font.data(), ScreenIndex(row, column), glyph);
}

std::uint64_t ExportSet::glyphAt(int row, int column) const
{
    return GlyphAtPosition(font.data(), ScreenIndex(row, column));
}

void ExportSet::write(const std::string &base) const
{
    WriteBytes(base + ".FNT", font);
    WriteBytes(base + ".SCR", screen);
    WriteBytes(base + ".COL", colours);
}

Bytes ExampleDat()
{
    const std::string base = std::string(EXAMPLES_DIR) + "/scene";
    const auto read = [&](const char *extension, auto bytes) {
        const Bytes file = ReadBytes(base + extension);
        EXPECT_EQ(file.size(), bytes.size()) << extension;
        // A file of the wrong size is reported above, and the shorter length is copied so that
        // neither buffer is overrun.
        std::copy_n(file.begin(), std::min(file.size(), bytes.size()), bytes.begin());
        return bytes;
    };
    const ExportSetBytes set{read(".FNT", FontBytes{}), read(".SCR", ScreenBytes{}),
                             read(".COL", ColourBytes{})};
    const SetConversion conversion = ConvertSet(set, ExtraFontBytes{}, ConversionOptions{});
    return Bytes(conversion.dat.begin(), conversion.dat.end());
}

std::uint64_t NumberedGlyph(std::uint32_t n)
{
    // Each byte mixes n differently, and no two numbers give the same eight bytes since
    // bytes 0-3 hold n itself.
    std::uint64_t glyph = n;
    // The product wraps at 32 bits before it is widened, so it fits the upper half. The XOR keeps
    // glyph 0 from being blank: it is 0x5A5A5A5A00000000.
    glyph |= static_cast<std::uint64_t>(n * 2654435761u ^ 0x5A5A5A5Au) << 32;
    return glyph;
}

std::uint64_t SlotGlyph(int k, int s)
{
    std::uint64_t glyph;
    // A copy, since the slot's address need not be aligned for a 64-bit read. On a little-endian
    // machine line y lands in bits 8y and up, as GlyphOf builds it.
    std::memcpy(&glyph, &Store.OutputCharsets[static_cast<std::size_t>(SlotOffset(k, s))], 8);
    return glyph;
}

int DecodedPixel(const Bytes &datFile, int x, int y)
{
    const int row = y / 8;
    const int column = x / 4;
    const int code = datFile[static_cast<std::size_t>(4096 + row * 32 + column)] & 0x7F;
    const int k = row % 4;
    return pixelOf(&datFile[static_cast<std::size_t>(k * CharsetBytes + code * GlyphBytes)], x, y);
}

int InputPixel(const Bytes &font, int x, int y)
{
    return pixelOf(&font[static_cast<std::size_t>(fontOffset(y / 8, x / 4))], x, y);
}

void StoreTest::SetUp()
{
    Store = WorkStore{};
    // The handler holds a pointer to this fixture, so TearDown must put the previous one back
    // before the fixture is destroyed.
    previous_ = SetMessageHandler([this](const MessageRequest &m) { messages.push_back(m); });
}

void StoreTest::TearDown()
{
    SetMessageHandler(previous_);
}

// In each band n counts the 8 * 32 = 256 positions, and the remainder walks through the pool: with
// distinct[1] = 40, band 1 shows numbers 1000 to 1039 over and over. Steps of 1000 keep the pools
// apart, as at most 256 numbers occur in each. No entry may be 0, since it is a divisor. Screen
// and colours stay zero.
ExportSet PooledSet(std::array<int, 4> distinct)
{
    ExportSet set;
    for (int k = 0; k < 4; ++k) {
        int n = 0;
        for (int row = k; row < 32; row += 4)
            for (int c = 0; c < 32; ++c, ++n)
                set.setGlyph(row, c,
                             NumberedGlyph(static_cast<std::uint32_t>(k * 1000 + n % distinct[k])));
    }
    return set;
}
