// The converter's start up to the first paint of its main window, against an empty Qt window
// of the same size started the same way: whole processes (loading, Qt's start, the window,
// its first paint), on the X server of DISPLAY when there is one, else on Qt's offscreen
// platform.
//
// Pointing at the previews and the outlines over the output preview, on Qt's offscreen
// platform: the window's handler of a pointer move over either preview, the output preview
// redrawn and painted with and without outlines of every cell, and a pointer move over the
// charset viewer, which outlines the uses of a glyph, with the output preview painted again.

#include "app/tform1.h"
#include "app/tform2.h"
#include "controls/application.h"
#include "controls/qt/qt_backend.h"
#include "preview/screen_previews.h"
#include "sample_sets.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char **environ;

namespace {

void startUntilFirstPaint(benchmark::State &state, const char *window)
{
    if (std::getenv("DISPLAY") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string program = FIRST_PAINT_PATH;
    std::string which = window;
    char *argv[] = {program.data(), which.data(), nullptr};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start first_paint");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("first_paint failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

BENCHMARK_CAPTURE(startUntilFirstPaint, empty_window, "empty")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(startUntilFirstPaint, main_window, "main")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

namespace {

void ensureApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "trelk_bench";
    static char *argv[] = {name, nullptr};
    Application::Initialize(argc, argv); // its application lives as long as the process
}

/// The main window with its modal windows handed to the benchmark.
class BenchForm : public TForm1
{
public:
    std::function<void(TForm &)> onModal;

protected:
    void ShowModal(TForm &form) override
    {
        if (onModal)
            onModal(form);
    }
};

/// The main window with the example scene loaded and converted in a scratch folder.
struct ConvertedScene
{
    ScratchFolder folder;
    MessageCatcher messages;
    std::unique_ptr<BenchForm> form;
    TImage *input = nullptr;
    TImage *output = nullptr;

    /// An empty string, else why the scene could not be converted.
    std::string prepare()
    {
        ensureApplication();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(folder.path()));
        SampleSet scene;
        if (std::string error = MakePicture(Picture::Scene, scene); !error.empty())
            return error;
        if (std::string error = scene.write(folder / "scene"); !error.empty())
            return error;
        Store = WorkStore{};
        form = std::make_unique<BenchForm>();
        input = dynamic_cast<TImage *>(form->FindControl("Image1"));
        output = dynamic_cast<TImage *>(form->FindControl("Image2"));
        input->Canvas();
        output->Canvas();
        form->LoadDroppedSet(folder / "scene.SCR");
        static_cast<QPushButton *>(WidgetOf(*form->FindControl("BitBtn3")))->click();
        return messages.first();
    }
};

void moveOver(QWidget *widget, int x, int y)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void hoverPreview(benchmark::State &state, bool output)
{
    ConvertedScene scene;
    if (const std::string error = scene.prepare(); !error.empty())
        return state.SkipWithError(error.c_str());
    TImage *preview = output ? scene.output : scene.input;
    int p = 0;
    for (auto _ : state) {
        p = (p + 37) % 960;
        moveOver(WidgetOf(*preview), p % 32 * 8 + 3, p / 32 * 8 + 3);
    }
}

void BM_HoverInputPreview(benchmark::State &state)
{
    hoverPreview(state, false);
}

void BM_HoverOutputPreview(benchmark::State &state)
{
    hoverPreview(state, true);
}

/// The output preview drawn afresh (state.range(0) = 1) or not, and painted as the window
/// shows it, with state.range(1) layers of outlines of every visible cell.
void BM_RedrawOutputPreview(benchmark::State &state)
{
    ConvertedScene scene;
    if (const std::string error = scene.prepare(); !error.empty())
        return state.SkipWithError(error.c_str());
    for (int layer = 0; layer < state.range(1); ++layer) {
        ImageMarks every{clFuchsia, {}};
        for (int p = 0; p < 960; ++p)
            every.cells.push_back({p % 32 * 8, p / 32 * 8, 8, 8});
        scene.output->SetMarks(layer, std::move(every));
    }
    QWidget *output = WidgetOf(*scene.output);
    QImage shown(output->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        if (state.range(0) != 0) {
            DrawOutputScreen(scene.output->Canvas());
            scene.output->Invalidate();
        }
        output->render(&shown);
        benchmark::DoNotOptimize(shown.constBits());
    }
}

/// A pointer move over the charset viewer, which outlines the uses of the glyph under it on
/// the output preview, and the output preview painted with them.
void BM_HoverViewerAndPaint(benchmark::State &state)
{
    ConvertedScene scene;
    if (const std::string error = scene.prepare(); !error.empty())
        return state.SkipWithError(error.c_str());
    QWidget *output = WidgetOf(*scene.output);
    QImage shown(output->size(), QImage::Format_RGB32);
    scene.form->onModal = [&](TForm &viewer) {
        QWidget *sheet = WidgetOf(*viewer.FindControl("Image1"));
        int code = 0;
        for (auto _ : state) {
            code = (code + 1) % 49;
            moveOver(sheet, code % 16 * 36 + 10, code / 16 * 36 + 10);
            output->render(&shown);
            benchmark::DoNotOptimize(shown.constBits());
        }
    };
    static_cast<QPushButton *>(WidgetOf(*scene.form->FindControl("Button1")))->click();
}

BENCHMARK(BM_HoverInputPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverOutputPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawOutputPreview)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"draw", "outlines"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverViewerAndPaint)->Unit(benchmark::kMicrosecond);

} // namespace
