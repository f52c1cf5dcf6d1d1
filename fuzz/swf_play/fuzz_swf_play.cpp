// Loads a movie and plays it for 50 frames, drawing each into a small picture: once read whole,
// and once read as it plays (as the stage does), with the rest read in slices between frames
// and the mouse moved, pressed and released over the stage, so buttons change state and act.
#include "format/reader.h"
#include "player/player.h"
#include "render/offscreenstage.h"
#include "render/renderer.h"
#include "script/engine.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Device fonts need an application object; no window is shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

namespace {

swf::RenderOptions optionsFor(int frame)
{
    swf::RenderOptions options;
    options.antialias = frame % 2 == 0;
    options.scale = frame % 3 == 0 ? swf::ScaleMode::ExactFit : swf::ScaleMode::ShowAll;
    return options;
}

void playWhole(const uint8_t *data, size_t size)
{
    swf::OffscreenStage stage;
    stage.load(std::span<const uint8_t>(data, size));
    if (!stage.loaded())
        return;
    // Scripts run as on the stage, with a smaller budget so that a runaway one stays quick.
    swf::script::Engine engine(*stage.player());
    engine.setActionLimit(100000);
    for (int frame = 0; frame < 50; ++frame) {
        stage.tick();
        stage.render(QSize(64, 48), optionsFor(frame));
    }
}

// The mouse somewhere over the stage (or just beyond it), taken from the input's bytes.
void pointAt(swf::Player &player, const uint8_t *data, size_t size, int frame)
{
    if (size == 0)
        return;
    const swf::Rect stage = player.stageRect();
    const auto along = [&](int lo, int hi, uint8_t b) { return lo + (double(hi) - lo) * (b / 200.0 - 0.1); };
    const double x = along(stage.xMin.value, stage.xMax.value, data[size_t(frame * 7) % size]);
    const double y = along(stage.yMin.value, stage.yMax.value, data[size_t(frame * 13 + 5) % size]);
    switch (frame % 5) {
    case 0: player.mouseMove(x, y); break;
    case 1: player.mouseDown(x, y); break;
    case 2: player.mouseMove(x, y); break;
    case 3: player.mouseUp(x, y); break;
    default: player.mouseLeave(); break;
    }
}

void playAsRead(const uint8_t *data, size_t size)
{
    // The bytes are the reader's to keep, as the stage's are.
    auto held = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    auto reader = std::make_unique<swf::MovieReader>(swf::SharedFile{held, *held});
    if (!reader->headerOk())
        return;
    swf::Player player(std::move(reader));
    swf::script::Engine engine(player);
    engine.setActionLimit(100000);
    swf::Renderer renderer(player);
    QImage image(QSize(64, 48), QImage::Format_ARGB32_Premultiplied);
    for (int frame = 0; frame < 50; ++frame) {
        player.tick();
        if (frame % 4 == 3)
            player.loadFor(std::chrono::nanoseconds(0)); // one tag more, between frames
        pointAt(player, data, size, frame);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.paint(painter, image.rect(), optionsFor(frame));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    playWhole(data, size);
    playAsRead(data, size);
    return 0;
}
