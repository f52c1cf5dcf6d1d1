#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// On a Wayland session no program may change the display mode. There the program's windows
// live in one full-screen window instead: their 800 x 600 area is scaled up to fill the
// output, aspect kept, centred on black. The scaling is the window system's own device pixel
// ratio, so every widget, mouse position and cursor works in 800 x 600 coordinates as usual.
// Elsewhere (X11, offscreen) nothing here is active and each form is a window of its own.
namespace ScaledScreen {

// The area the screens are drawn for.
inline constexpr QSize PageSize(800, 600);

// The factor that makes a page of PageSize fill `output` (in the window system's own
// device-independent pixels), aspect kept.
double FactorFor(QSize output);

// Sets the scaling up when the application runs on Wayland; call it once, after the
// application object and before any window exists. Returns whether it is now active.
bool SetUp();
bool Active();
double Factor();

// The full-screen window holding the forms; null while inactive.
QWidget *Frame();

// Makes a top-level form a hidden child of the frame (only while active).
void Embed(QWidget *form);
bool IsEmbedded(const QWidget *form);

// Shows an embedded form centred on the frame, on top of the others, with the keyboard; the
// frame goes full screen with the first form shown.
void Show(QWidget *form);

// While a form runs modally, input to the other forms in the frame is dropped.
void BeginModal(QWidget *form);
void EndModal(QWidget *form);

// Minimises the frame.
void Minimize();

// Deletes the frame (and whatever forms it still holds); before the application object goes.
void TearDown();

} // namespace ScaledScreen
