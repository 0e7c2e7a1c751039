#pragma once

#include "core/message_dlg.h"
#include "core/work_store.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

/// A path of the program's (UTF-8) as the standard library takes it, and back.
std::filesystem::path Utf8Path(const std::string &path);
std::string Utf8Name(const std::filesystem::path &path);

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

/// What the system says of a file that is not there ("No such file or directory").
std::string MissingFileReason();

void WriteBytes(const std::string &path, const Bytes &bytes);
Bytes ReadBytes(const std::string &path);
bool Exists(const std::string &path);

/// Everything below root, by path relative to root: a folder, a link and its target, a file
/// and its bytes, or the kind of anything else (fifo, character device, socket ...).
std::map<std::string, std::string> Snapshot(const std::string &root);

/// The names whose entries differ between two snapshots, each with what happened to it.
std::vector<std::string> Changes(const std::map<std::string, std::string> &expected,
                                 const std::map<std::string, std::string> &actual);
/// A glyph from its pixel values, row by row (value(x 0-3, y 0-7)).
template<class Value>
std::uint64_t GlyphOf(Value value)
{
    std::uint64_t glyph = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x)
            glyph |= static_cast<std::uint64_t>(value(x, y) & 3) << (8 * y + 6 - 2 * x);
    }
    return glyph;
}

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

/// NAME.dat of the example set (examples/scene.*) as the core converts it with the default
/// settings (10 extra glyphs of an extra font of zeros, no fit).
Bytes ExampleDat();

/// A glyph made from a number: eight different bytes for every n below 2^32.
std::uint64_t NumberedGlyph(std::uint32_t n);

/// A set whose band k takes its glyphs in turn from a pool of distinct[k] numbered glyphs, so
/// that it uses exactly distinct[k] of them (at most 256); similar glyphs in each pool
/// (numbers that differ in one low bit) give fitting something to merge.
ExportSet PooledSet(std::array<int, 4> distinct);

/// The glyph stored in slot s of output charset k.
std::uint64_t SlotGlyph(int k, int s);

/// The 2-bit pixel (0-3) at column x (0-127), line y (0-239) of a picture made of the output
/// file's charsets and screen codes.
int DecodedPixel(const Bytes &datFile, int x, int y);
/// The same for the input font, read by position.
int InputPixel(const Bytes &font, int x, int y);

constexpr std::uint64_t NoFileSizeLimit = std::numeric_limits<std::uint64_t>::max();

/// How a program is run by ChildProcess.
struct RunOptions
{
    std::string workDir;       // the current folder, when not empty
    bool unprivileged = false; // as the user and group nobody (65534) when run by root (Linux)
    std::uint64_t fileSizeLimit = NoFileSizeLimit; // past it, writes fail (Linux only)
    std::string standardOutput;   // a file that standard output is opened on (else captured)
    int inheritedDescriptors = 0; // open descriptors it inherits besides 0, 1 and 2 (Linux)
    int timeoutSeconds = 60;      // then the program is killed, as one that hangs
};

/// What a run of a program did.
struct RunResult
{
    int status = -1; // the exit status, or -1 when the program did not exit normally
    int signal = 0;  // the signal that ended it, if one did
    std::string out; // what it printed (empty when standard output went to a file)
    std::string err;
};

/// A program started with arguments, standard input from /dev/null (NUL) and its output
/// captured. On Windows, standard output and error are files, opened in binary mode.
class ChildProcess
{
public:
    ChildProcess(const std::string &program, const std::vector<std::string> &args,
                 const RunOptions &options = {});
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    long pid() const { return pid_; }
    /// Waits for the program to end.
    RunResult wait();

private:
    /// What the program wrote to the captured streams, into result.
    void readCaptured(RunResult &result) const;

    TempDir capture_;
    long pid_ = -1;
    void *process_ = nullptr; // Windows: the process's handle
    int timeoutSeconds_ = 60;
    bool capturesOutput_ = true;
};

RunResult RunProgram(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &options = {});
/// Runs the built trelk2dat. An unprivileged run uses a copy of the program and its module in
/// a temporary folder, since the build folder may lie in one that only its owner may enter
/// (root's home on Debian is 0700).
RunResult RunTrelk2dat(const std::vector<std::string> &args, const RunOptions &options = {});
/// Why trelk2dat cannot be run unprivileged here (no temporary folder that the user nobody may
/// enter), or empty when it can.
std::string UnprivilegedRunBlocked();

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
