#pragma once

#include <QByteArray>

// Small SWF files made for the tests: a 200 x 200 stage at 12 frames a second with a white
// background, `frames` frames long. With `stopInFirstFrame` its first frame holds a stop
// action, so a player halts there by itself.
QByteArray TinySwf(int frames, bool stopInFirstFrame);
