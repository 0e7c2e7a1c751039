#include "cli/convert_sets.h"

#include "cli/png_writer.h"
#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "platform/canvas.h"
#include "platform/message_dlg.h"
#include "preview/screen_previews.h"

#include <cstdio>
#include <string>

namespace {

void printError(const std::string &text)
{
    std::fprintf(stderr, "trelk2dat: %s\n", text.c_str());
}

/// Prints an error box of the loaders as "PATH: TEXT (REASON)" and counts it.
MessageHandler countingPrinter(int &errors)
{
    return [&errors](const MessageRequest &message) {
        ++errors;
        std::string line = message.context.path.empty() ? "" : message.context.path + ": ";
        line += message.text;
        if (!message.context.reason.empty())
            line += " (" + message.context.reason + ")";
        printError(line);
    };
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

/// Writes the output picture as the window's output preview shows it in its start colours.
bool writePreview(const std::string &path)
{
    Store.Palette = {clBlue, clBlack, clWhite, clRed};
    TCanvas canvas(256, 240);
    DrawOutputScreen(canvas);
    const std::string problem = WritePng(canvas.Bits(), canvas.Width(), canvas.Height(), path);
    if (problem.empty())
        return true;
    printError("Cannot write the preview file \"" + path + "\": " + problem + ".");
    return false;
}

/// Converts the set that file belongs to. Returns its exit status.
int convertSet(const std::string &file, const Options &options)
{
    LoadInputSet(file, {}, {});
    if (!(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded))
        return ExitFailed;

    BuildCharsets();
    if (!options.preview.empty() && !writePreview(options.preview))
        return ExitFailed;
    std::string overflow[OutputCharsetCount];
    for (int k = 0; k < OutputCharsetCount; ++k) {
        if (Store.UsedCount[k] > CharsetGlyphs)
            overflow[k] = nearestPositions(k);
    }
    FinishCharsets(options.extraGlyphs);
    std::string outputPath;
    std::string writeError;
    if (options.output.empty()) {
        writeError = WriteOutputFile(file);
        outputPath = Store.OutputBaseName + ".dat";
    } else {
        AssembleOutput();
        outputPath = options.output;
        writeError = SaveOutputFile(outputPath);
    }
    if (!writeError.empty()) {
        printError(writeError);
        return ExitFailed;
    }

    if (!options.quiet) {
        std::printf("%s: used %d %d %d %d (limit %d)\n", outputPath.c_str(), Store.UsedCount[0],
                    Store.UsedCount[1], Store.UsedCount[2], Store.UsedCount[3], options.limit);
    }
    int status = ExitConverted;
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const int used = Store.UsedCount[k];
        if (used <= options.limit)
            continue;
        status = ExitOverLimit;
        std::string warning = "warning: " + outputPath + ": " + charsetName(k) + " uses " +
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
    int errors = 0;
    const MessageHandler previous = SetMessageHandler(countingPrinter(errors));
    int status = ExitConverted;
    if (!options.extraFont.empty())
        LoadExtraFont(options.extraFont, {});
    if (errors != 0) {
        status = ExitFailed; // every set would get the wrong extra glyphs
    } else {
        bool failed = false;
        bool overLimit = false;
        for (const std::string &file : options.files) {
            const int setStatus = convertSet(file, options);
            failed = failed || setStatus == ExitFailed;
            overLimit = overLimit || setStatus == ExitOverLimit;
        }
        status = failed ? ExitFailed : overLimit ? ExitOverLimit : ExitConverted;
    }
    SetMessageHandler(previous);
    return status;
}
