/*
 * Finds out how watched files differ from what was loaded and decides what to read again.
 * CompareWithDisk gives the state of one file; ReviewDisk takes such states together with what was
 * known before and returns a plan. It touches neither the disk nor the window, so the caller has
 * to carry the plan out and remember what was gone.
 */
#include "app/set_files.h"

#include "platform/file_names.h"
#include "platform/read_file.h"

#include <algorithm>
#include <vector>

DiskState CompareWithDisk(const std::string &path, std::span<const std::uint8_t> expected,
                          FileSystem &fs)
{
    // One open that never blocks and accepts regular files only: a FIFO or a device put in
    // the file's place can never hang the window.
    InputFile file(path, fs);
    if (!file.isOpen())
        return DiskState::Missing;
    // The size has to match before the bytes are compared: a file that only grew would otherwise
    // pass as Same on its first expected.size() bytes.
    if (file.size() != static_cast<std::int64_t>(expected.size()))
        return DiskState::Changed;
    std::vector<std::uint8_t> bytes(expected.size());
    if (!file.readAll(bytes.data(), bytes.size()).ok())
        return DiskState::Changed; // shrank while being read
    return std::equal(expected.begin(), expected.end(), bytes.begin()) ? DiskState::Same
                                                                       : DiskState::Changed;
}

DiskReview ReviewDisk(std::span<const WatchedFile> set, const std::optional<WatchedFile> &extraFont,
                      const WatchedBefore &before)
{
    DiskReview review;
    const auto noteGone = [&review](const WatchedFile &file) {
        review.gone.push_back(NameOf(file.path));
        if (review.firstGone.empty())
            review.firstGone = file.path;
    };
    bool setChanged = false;
    for (const WatchedFile &file : set) {
        if (file.state == DiskState::Missing) {
            noteGone(file);
            review.setGone = true;
        } else if (file.state == DiskState::Changed) {
            review.changed.push_back(NameOf(file.path));
            setChanged = true;
        }
    }
    // A set that was gone and is whole again is read again, whatever it holds now.
    const bool setBack = !review.setGone && before.setGone;
    // With one file missing and another changed, setChanged is true but readSet stays false, as
    // half a set cannot be loaded.
    review.readSet = !review.setGone && (setChanged || setBack);
    bool extraFontBack = false;
    if (extraFont) {
        switch (extraFont->state) {
        case DiskState::Same:
            extraFontBack = before.extraFontGone;
            break;
        case DiskState::Changed:
            review.changed.push_back(NameOf(extraFont->path));
            extraFontBack = before.extraFontGone;
            break;
        case DiskState::Missing:
            noteGone(*extraFont);
            review.extraFontGone = true;
            break;
        }
        review.readExtraFont = extraFont->state == DiskState::Changed || extraFontBack;
    }
    // The changes dropped here are not lost: the next look compares with the loaded bytes again
    // and finds them anew.
    if (!review.gone.empty()) {
        review.readSet = review.readExtraFont = false;
        review.changed.clear();
        return review;
    }
    if (setBack || extraFontBack) {
        // Each file is reported once: with A.SCR back and A.SCR and A.COL changed, changed keeps
        // only A.COL.
        review.back = before.goneNames;
        for (const std::string &name : review.back)
            std::erase(review.changed, name);
    }
    return review;
}
