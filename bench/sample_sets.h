#pragma once

// The export sets that the benchmarks convert, made in memory and written to scratch folders.

#include "core/message_dlg.h"
#include "core/work_store.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// A fresh folder below the system's temporary folder, removed with everything in it.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    /// Empty when the folder could not be made.
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// An export set in memory: the bytes of NAME.FNT, NAME.SCR and NAME.COL.
struct SampleSet
{
    std::array<Byte, FontFileSize> font{};
    std::array<Byte, ScreenFileSize> screen{};
    std::array<Byte, ColourFileSize> colours{};

    /// Writes base.FNT, base.SCR and base.COL. Returns an empty string, else what failed.
    std::string write(const std::string &base) const;
};

enum class Picture {
    /// examples/scene, drawn by make_example: a landscape of textures and outlines.
    Scene,
    /// 256 distinct glyphs in every band, so every band overflows its 128 slots.
    WorstCase,
};

/// Fills set with picture. Returns an empty string, else why it could not (the scene is read
/// from EXAMPLES_DIR with LoadInputSet, which leaves the working store loaded with it).
std::string MakePicture(Picture picture, SampleSet &set);

/// A typical picture that differs with seed: every band draws its glyphs from a pool of 24 to
/// 80 glyphs (below the default warning limit of 86), the screen marks some positions with
/// bit 7 and the colour tables hold arbitrary values.
SampleSet VariedSet(std::uint64_t seed);

/// 256 distinct glyphs of random pixels in every band, different with seed.
SampleSet WorstSet(std::uint64_t seed);

/// A picture of random glyphs: every band draws from its own pool of 1 to 256 random glyphs,
/// so that about a third of the bands hold more than 128 distinct glyphs.
SampleSet RandomSet(std::uint64_t seed);

/// The sets that stand for a mix of real work, by number: every fourth the example scene
/// (given), two in four a VariedSet, one in four a RandomSet.
SampleSet MixedSet(int n, const SampleSet &scene);

/// Kinds of sets of which many are converted in one run.
enum class SetKind { Mixed, Worst };

/// Writes `count` sets of kind, FOLDER/set0000 to set(count - 1), each as .FNT, .SCR and
/// .COL. Returns the paths of the font files, or the error in `error`.
std::vector<std::string> WriteSets(SetKind kind, int count, const std::string &folder,
                                   std::string &error);

/// Records the error boxes shown while it exists instead of printing them, and keeps the
/// first one as "PATH: TEXT (REASON)".
class MessageCatcher
{
public:
    MessageCatcher();
    ~MessageCatcher();
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    /// Empty while no error box was shown.
    const std::string &first() const { return first_; }

private:
    std::string first_;
    MessageHandler previous_;
};
