#include "cli/convert_sets.h"

#include "cli/png_writer.h"
#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "platform/canvas.h"
#include "platform/message_dlg.h"
#include "platform/safe_write.h"
#include "platform/stop_signals.h"
#include "preview/screen_previews.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void printError(const std::string &text)
{
    std::fprintf(stderr, "trelk2dat: %s\n", text.c_str());
}

/// Prints an error box of the loaders as "PATH: TEXT (REASON)".
void printMessage(const MessageRequest &message)
{
    std::string line = message.context.path.empty() ? "" : message.context.path + ": ";
    line += message.text;
    if (!message.context.reason.empty())
        line += " (" + message.context.reason + ")";
    printError(line);
}

std::string charsetName(int k)
{
    return "charset 0" + std::to_string(k);
}

/// The positions of band k, as " (row,column)", that had to take a nearest glyph.
std::string nearestPositions(int k)
{
    std::string list;
    for (int row = k; row < PassRows; row += 4) {
        for (int c = 0; c < ScreenColumns; ++c) {
            if (TookNearestGlyph(row * ScreenColumns + c))
                list += " (" + std::to_string(row) + "," + std::to_string(c) + ")";
        }
    }
    return list;
}

std::string previewError(const std::string &path, const std::string &reason)
{
    return "Cannot write the preview file \"" + path + "\": " + reason + ".";
}

/// The output picture as the window's output preview shows it in its start colours, as PNG.
std::string encodePreview(std::vector<std::uint8_t> &png)
{
    Store.Palette = {clBlue, clBlack, clWhite, clRed};
    TCanvas canvas(256, 240);
    DrawOutputScreen(canvas);
    return EncodePng(canvas.Bits(), canvas.Width(), canvas.Height(), png);
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

/// Whether the counts must stay off standard output, because NAME.dat goes there: with -o -,
/// or with -o naming the pipe or file that standard output is (/dev/stdout, say).
bool countsToStandardError(const Options &options)
{
    if (options.outputToStandardOutput())
        return true;
    if (options.output.empty())
        return false;
    struct stat out
    {
    };
    struct stat target
    {
    };
    return ::fstat(STDOUT_FILENO, &out) == 0 && !S_ISCHR(out.st_mode) &&
           ::stat(options.output.c_str(), &target) == 0 && IdOf(out) == IdOf(target);
}

/// Everything that one set writes, computed before any of it is written.
struct SetFiles
{
    std::string outputPath; // as reported
    std::vector<std::uint8_t> preview;
};

/// Converts the set that file belongs to; nothing of it is written unless all of it can be.
/// Returns its exit status.
int convertSet(const std::string &file, const Options &options, const LoadResult &extraFont)
{
    const LoadResult set = LoadInputSet(file, {}, {});
    if (!set.ok())
        return ExitFailed;

    // Compute every file of the set. The preview shows the pass before the extra glyphs.
    BuildCharsets();
    SetFiles files;
    if (!options.preview.empty()) {
        if (const std::string problem = encodePreview(files.preview); !problem.empty()) {
            printError(previewError(options.preview, problem));
            return ExitFailed;
        }
    }
    std::string overflow[OutputCharsetCount];
    for (int k = 0; k < OutputCharsetCount; ++k) {
        if (Store.UsedCount[k] > CharsetGlyphs)
            overflow[k] = nearestPositions(k);
    }
    FinishCharsets(options.extraGlyphs);
    AssembleOutput();
    files.outputPath = options.output.empty()             ? NameOutputFile(file)
                       : options.outputToStandardOutput() ? std::string("standard output")
                                                          : options.output;

    // Write them: none of the set's own input files, nor the extra font, may be an output.
    OutputBatch batch;
    for (int i = 0; i < set.fileCount; ++i)
        batch.protect(set.files[static_cast<std::size_t>(i)]);
    for (int i = 0; i < extraFont.fileCount; ++i)
        batch.protect(extraFont.files[static_cast<std::size_t>(i)]);
    if (options.outputToStandardOutput())
        batch.addDescriptor(STDOUT_FILENO, files.outputPath, OutputFileParts());
    else
        batch.add(files.outputPath, OutputFileParts());
    if (!options.preview.empty())
        batch.add(options.preview, {{files.preview.data(), files.preview.size()}});
    FileResult written = batch.prepare();
    if (const int signal = StopSignal(); signal != 0)
        return StopExitStatus(signal); // the batch removes what it prepared
    if (written.ok())
        written = batch.commit();
    if (!written.ok()) {
        const bool isPreview = written.path == options.preview && written.path != files.outputPath;
        printError(isPreview ? previewError(written.path, written.reason)
                             : OutputFileError(written));
        if (const int signal = StopSignal(); signal != 0)
            return StopExitStatus(signal);
        return written.error == ErrorIsInputFile ? ExitUsage : ExitFailed;
    }

    if (!options.quiet) {
        std::FILE *counts = countsToStandardError(options) ? stderr : stdout;
        std::fprintf(counts, "%s: used %d %d %d %d (limit %d)\n", files.outputPath.c_str(),
                     Store.UsedCount[0], Store.UsedCount[1], Store.UsedCount[2], Store.UsedCount[3],
                     options.limit);
    }
    int status = ExitConverted;
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const int used = Store.UsedCount[k];
        if (used <= options.limit)
            continue;
        status = ExitOverLimit;
        std::string warning = "warning: " + files.outputPath + ": " + charsetName(k) + " uses " +
                              std::to_string(used) + " glyphs, more than the limit of " +
                              std::to_string(options.limit);
        if (!overflow[k].empty()) {
            warning += "; it has only 128 slots, so these positions (row,column) show the "
                       "nearest stored glyph:" +
                       overflow[k];
        }
        printError(warning);
    }
    return status;
}

} // namespace

int ConvertSets(const Options &options)
{
    const MessageHandler previous = SetMessageHandler(printMessage);
    LoadResult extraFont;
    if (!options.extraFont.empty())
        extraFont = LoadExtraFont(options.extraFont, {});
    // Without its extra font every set would get the wrong extra glyphs.
    int status = extraFont.ok() ? ExitConverted : ExitFailed;
    bool failed = false;
    bool refused = false;
    bool overLimit = false;
    for (std::size_t i = 0; status == ExitConverted && i < options.files.size(); ++i) {
        const std::string &file = options.files[i];
        int setStatus =
            StopSignal() != 0 ? StopExitStatus(StopSignal()) : convertSet(file, options, extraFont);
        if (setStatus > 128) {
            printError(std::string("stopped by ") + signalName(setStatus - 128) + "; " + file +
                       (i + 1 < options.files.size() ? " and the files after it were" : " was") +
                       " not converted");
            status = setStatus;
            break;
        }
        failed = failed || setStatus == ExitFailed;
        refused = refused || setStatus == ExitUsage;
        overLimit = overLimit || setStatus == ExitOverLimit;
    }
    if (status == ExitConverted)
        status = refused ? ExitUsage : failed ? ExitFailed : overLimit ? ExitOverLimit : status;
    SetMessageHandler(previous);
    return status;
}
