#include "cli/convert_sets.h"

#include "cli/output_places.h"
#include "cli/png_writer.h"
#include "cli/report_file.h"
#include "cli/set_messages.h"
#include "cli/set_outputs.h"
#include "conversion/set_conversion.h"
#include "core/export_set.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "graphics/canvas.h"
#include "platform/safe_write.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "preview/difference_picture.h"
#include "preview/screen_previews.h"

#include <string>

namespace {

/// What the program says on standard error, gathered so that each set's lines go out in one
/// write.
class ErrorText
{
public:
    /// Adds "trelk2dat: LINE".
    void add(const std::string &line)
    {
        text_ += "trelk2dat: ";
        text_ += line;
        text_ += '\n';
    }
    /// Adds line as it is.
    void addPlain(const std::string &line) { text_ += line; }
    void flush()
    {
        WriteStandardError(text_);
        text_.clear();
    }

private:
    std::string text_;
};

/// The picture that NAME.dat shows, in colours, as PNG.
std::string encodePreview(const SetConversion &conversion, const DisplayColours &colours,
                          std::vector<std::uint8_t> &png)
{
    TCanvas canvas(256, 240);
    DrawOutputFile(canvas, conversion.dat, colours);
    return EncodePng(canvas.Bits(), canvas.Width(), canvas.Height(), png);
}

/// Where NAME.dat shows other pixels than the drawing, as PNG.
std::string encodeDifference(const FontBytes &drawn, const SetConversion &conversion,
                             const Options &options, std::vector<std::uint8_t> &png)
{
    TCanvas canvas(256, 240);
    // --keep goes with --fit only: without it there are no kept cells.
    DrawDifferencePicture(canvas, drawn, ChangedPixels(drawn, conversion.dat), options.colours,
                          options.markingColour(), options.keep);
    return EncodePng(canvas.Bits(), canvas.Width(), canvas.Height(), png);
}

/// What the whole run shares between its sets.
struct Run
{
    Run(const Options &o, const LoadResult &extra)
        : options(o)
        , extraFont(extra)
    {}

    const Options &options;
    const LoadResult &extraFont;
    bool countsToStandardError = false;
    ErrorText errors;
    ReportFile *report = nullptr; // with --report
    RunTotals totals;
};

/// Adds the warnings about a converted set. Returns whether there were any.
bool warn(Run &run, const std::string &name, const SetConversion &conversion)
{
    const std::vector<std::string> warnings =
        SetWarnings(name, conversion, run.options.limit, run.options.extraGlyphs);
    for (const std::string &warning : warnings)
        run.errors.add(warning);
    return !warnings.empty();
}

/// Everything that one set writes besides NAME.dat, computed before any of it is written.
struct SetFiles
{
    std::vector<std::uint8_t> preview;
    std::vector<std::uint8_t> diff;
    std::vector<std::uint8_t> screen;  // of the fitted set
    std::vector<std::uint8_t> colours; // of the fitted set
};

/// What became of a set's files: written, all of them, or none of them.
struct SetWrite
{
    FileResult result;
    bool committed = false;         // every file of the set has its new content
    std::vector<std::string> found; // what the writer found of runs that were stopped
};

/// Writes the files of a converted set; nothing of them unless all of them. A stop asked for
/// before the files take their names leaves them all as they were.
SetWrite writeSetFiles(const Run &run, const LoadResult &set, const SetOutputs &outputs,
                       const SetConversion &conversion, const SetFiles &files)
{
    // None of the set's own input files, nor the extra font, may be an output.
    OutputBatch batch;
    batch.recoverStoppedSets();
    for (const LoadResult *load : {&set, &run.extraFont}) {
        for (int i = 0; i < load->fileCount; ++i)
            batch.protect(load->files[static_cast<std::size_t>(i)]);
    }
    const std::vector<WritePart> dat{{conversion.dat.data(), conversion.dat.size()}};
    if (run.options.outputToStandardOutput())
        batch.addDescriptor(StandardOutputDescriptor, outputs.datName, dat);
    else
        batch.add(outputs.dat, dat, outputs.datFound);
    if (!outputs.preview.empty())
        batch.add(outputs.preview, {{files.preview.data(), files.preview.size()}});
    if (!outputs.diff.empty())
        batch.add(outputs.diff, {{files.diff.data(), files.diff.size()}});
    if (run.options.fittedSet) {
        batch.add(outputs.fittedSet[0], {{conversion.fit->font.data(), FontFileSize}});
        batch.add(outputs.fittedSet[1], {{files.screen.data(), files.screen.size()}});
        batch.add(outputs.fittedSet[2], {{files.colours.data(), files.colours.size()}});
    }
    SetWrite written{batch.prepare(), false, {}};
    if (StopSignal() == 0 && written.result.ok()) {
        written.result = batch.commit();
        written.committed = written.result.ok();
    }
    // (A stop before the commit: the batch removes what it prepared; the caller stops.)
    written.found = batch.found();
    return written;
}

/// The report's entry for a set; conversion is nullptr when the set could not be loaded.
/// written: the set's files were written.
void reportSet(Run &run, const std::string &file, const SetOutputs &outputs,
               const SetConversion *conversion, const std::string &error, bool written)
{
    SetReport entry;
    entry.input = file;
    entry.output = outputs.dat;
    entry.written = written;
    if (!error.empty())
        entry.error = error;
    entry.limit = run.options.limit;
    entry.extra = run.options.extraGlyphs;
    entry.target = FitTarget(run.options.limit, run.options.extraGlyphs);
    entry.fitted = run.options.fit;
    entry.fit = run.options.fitOptions();
    entry.conversion = conversion;
    run.report->add(entry);
}

/// Converts the set that file belongs to into outputs; nothing of it is written unless all of
/// it can be. Returns its exit status.
int convertSet(Run &run, const std::string &file, const SetOutputs &outputs)
{
    const Options &options = run.options;
    const SetConversion *converted = nullptr;
    // A set that ends with a problem wrote nothing.
    const auto finish = [&](int status, const std::string &problem = {}) {
        const bool written = problem.empty();
        if (!written)
            run.errors.add(problem);
        if (run.report != nullptr)
            reportSet(run, file, outputs, converted, problem, written);
        run.errors.flush();
        if (!written)
            ++run.totals.failed;
        else if (PassesLimit(*converted, options.limit))
            ++run.totals.overLimit;
        else
            ++run.totals.converted;
        return status;
    };

    const LoadResult set = ReadSetFiles(outputs.name, RunFileSystem());
    if (!set.ok())
        return finish(ExitFailed, LoadMessage(set));

    // Compute every file of the set, then write them.
    ConversionOptions conversionOptions;
    conversionOptions.extraGlyphs = options.extraGlyphs;
    conversionOptions.colours = options.colours;
    // Only the report and the counts line of a fitted set tell it.
    conversionOptions.lookDifference = run.report != nullptr || options.fit;
    if (options.fit)
        conversionOptions.fit = options.fitOptions();
    const SetConversion conversion =
        ConvertSet(set.set.bytes, run.extraFont.extraFont, conversionOptions);
    converted = &conversion;
    SetFiles files;
    if (!outputs.preview.empty()) {
        if (const std::string problem = encodePreview(conversion, options.colours, files.preview);
            !problem.empty())
            return finish(ExitFailed, PreviewFileError(outputs.preview, problem));
    }
    if (!outputs.diff.empty()) {
        if (const std::string problem =
                encodeDifference(set.set.bytes.font, conversion, options, files.diff);
            !problem.empty())
            return finish(ExitFailed, DifferenceFileError(outputs.diff, problem));
    }
    if (options.fittedSet) {
        files.screen.assign(set.set.bytes.screen.begin(), set.set.bytes.screen.end());
        files.colours.assign(set.set.bytes.colours.begin(), set.set.bytes.colours.end());
    }
    const SetWrite write = writeSetFiles(run, set, outputs, conversion, files);
    const FileResult &written = write.result;
    for (const std::string &found : write.found)
        run.errors.add(found);
    // A stop that comes once the files have their new content is too late for this set: it
    // is finished as any other, and the run stops before the next one.
    if (const int signal = StopSignal(); signal != 0 && !write.committed) {
        if (!written.ok())
            run.errors.add(SetOutputError(outputs, written));
        run.errors.flush();
        return StopExitStatus(signal);
    }
    if (!written.ok())
        return finish(written.error == ErrorIsInputFile ? ExitUsage : ExitFailed,
                      SetOutputError(outputs, written));

    if (!options.quiet) {
        const std::string counts = CountsLine(outputs.datName, conversion, options.limit);
        if (run.countsToStandardError)
            run.errors.addPlain(counts);
        else
            WriteStandardOutput(counts);
    }
    return finish(warn(run, outputs.datName, conversion) ? ExitOverLimit : ExitConverted);
}

/// The line that sums up a run of several sets: where the counts go, or with --quiet on
/// standard error when a set failed or passed the limit.
void summarise(Run &run)
{
    const RunTotals &totals = run.totals;
    const std::string line = RunSummary(totals, run.options.fit);
    if (!run.options.quiet && !run.countsToStandardError) {
        WriteStandardOutput(line);
        return;
    }
    if (!run.options.quiet)
        run.errors.addPlain(line);
    else if (totals.failed > 0 || totals.overLimit > 0)
        run.errors.add(line.substr(0, line.size() - 1));
    run.errors.flush();
}

/// Every FILE in the report, not converted because the extra font could not be read.
void reportUnconverted(Run &run, const std::vector<SetOutputs> &outputs,
                       const std::string &extraFontMessage)
{
    const std::string error =
        "not converted: the extra font could not be read: " + extraFontMessage;
    for (std::size_t i = 0; i < run.options.files.size(); ++i)
        reportSet(run, run.options.files[i], outputs[i], nullptr, error, false);
}

} // namespace

int ConvertSets(const Options &options)
{
    ErrorText usage;
    const RunOutputs outputs = CheckOutputPlaces(options);
    if (!outputs.problem.empty()) {
        usage.add(outputs.problem);
        usage.flush();
        return ExitUsage;
    }
    ReportFile report(options);
    if (!options.report.empty()) {
        if (const FileResult place = report.open(); !place.ok()) {
            usage.add(ReportFileError(place));
            usage.flush();
            return ExitUsage;
        }
    }

    LoadResult extraFont;
    Run run(options, extraFont);
    run.countsToStandardError = outputs.countsToStandardError;
    if (!options.report.empty())
        run.report = &report;
    if (!options.extraFont.empty()) {
        extraFont = ReadExtraFontFile(options.extraFont);
        if (!extraFont.ok())
            run.errors.add(LoadMessage(extraFont));
        run.errors.flush();
    }
    run.totals.sets = static_cast<int>(options.files.size());
    // Without its extra font every set would get the wrong extra glyphs.
    int status = extraFont.ok() ? ExitConverted : ExitFailed;
    if (status != ExitConverted) {
        run.totals.failed = run.totals.sets;
        if (run.report != nullptr)
            reportUnconverted(run, outputs.sets, LoadMessage(extraFont));
    }
    bool failed = false;
    bool refused = false;
    bool overLimit = false;
    for (std::size_t i = 0; status == ExitConverted && i < options.files.size(); ++i) {
        const std::string &file = options.files[i];
        int setStatus = StopSignal() != 0 ? StopExitStatus(StopSignal())
                                          : convertSet(run, file, outputs.sets[i]);
        if (setStatus > 128) {
            run.errors.add(
                std::string("stopped by ") + StopName(setStatus - 128) + "; " + file +
                (i + 1 < options.files.size() ? " and the files after it were" : " was") +
                " not converted");
            run.errors.flush();
            status = setStatus;
            break;
        }
        failed = failed || setStatus == ExitFailed;
        refused = refused || setStatus == ExitUsage;
        overLimit = overLimit || setStatus == ExitOverLimit;
    }

    // The report of a run that was stopped is not written: the run did not finish.
    if (run.report != nullptr && status <= 1) {
        const FileResult written = report.finish(run.totals);
        if (!written.ok()) {
            run.errors.add(ReportFileError(written));
            run.errors.flush();
            if (const int signal = StopSignal(); signal != 0)
                return StopExitStatus(signal);
            failed = true;
        }
    }
    if (status <= 1 && run.totals.sets > 1)
        summarise(run);
    if (status == ExitConverted)
        status = refused ? ExitUsage : failed ? ExitFailed : overLimit ? ExitOverLimit : status;
    return status;
}
