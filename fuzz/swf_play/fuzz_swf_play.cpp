// Loads a movie and plays it for 50 frames, drawing each into a small picture.
#include "render/offscreenstage.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Device fonts need an application object; no window is shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    swf::OffscreenStage stage;
    stage.load(std::span<const uint8_t>(data, size));
    if (!stage.loaded())
        return 0;
    swf::RenderOptions options;
    for (int frame = 0; frame < 50; ++frame) {
        stage.tick();
        options.antialias = frame % 2 == 0;
        options.scale = frame % 3 == 0 ? swf::ScaleMode::ExactFit : swf::ScaleMode::ShowAll;
        stage.render(QSize(64, 48), options);
    }
    return 0;
}
