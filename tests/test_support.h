#pragma once

#include "core/work_store.h"
#include "platform/message_dlg.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

/// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    /// The names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

void WriteBytes(const std::string &path, const Bytes &bytes);
Bytes ReadBytes(const std::string &path);
bool Exists(const std::string &path);

/// An export set in memory.
struct ExportSet
{
    Bytes font = Bytes(FontFileSize);
    Bytes screen = Bytes(ScreenFileSize);
    Bytes colours = Bytes(ColourFileSize);

    /// Sets the glyph shown at screen position (row, column), rows 0-31.
    void setGlyph(int row, int column, std::uint64_t glyph);
    std::uint64_t glyphAt(int row, int column) const;

    /// Writes base.FNT, base.SCR and base.COL; base is a path without extension.
    void write(const std::string &base) const;
};

/// A glyph made from a number: eight different bytes for every n below 2^32.
std::uint64_t NumberedGlyph(std::uint32_t n);

/// The glyph stored in slot s of output charset k.
std::uint64_t SlotGlyph(int k, int s);

/// The 2-bit pixel (0-3) at column x (0-127), line y (0-239) of a picture made of the output
/// file's charsets and screen codes.
int DecodedPixel(const Bytes &datFile, int x, int y);
/// The same for the input font, read by position.
int InputPixel(const Bytes &font, int x, int y);

/// Runs WriteOutputFile(picked) in a child process and returns the error text it gave there;
/// the store of this process stays as it is. The child runs as an unprivileged user when
/// asked (so that folder permissions hold also for root), and its files may grow to at most
/// sizeLimit bytes (RLIM_INFINITY: no limit), past which writes fail instead of ending it.
std::string WriteOutputFileInChild(const std::string &picked, bool unprivileged, rlim_t sizeLimit);

/// Starts every test from a fresh working store and records the error boxes it shows.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<MessageRequest> messages;

private:
    MessageHandler previous_;
};
