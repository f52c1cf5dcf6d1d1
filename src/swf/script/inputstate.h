// What the Key, Mouse and Stage objects know of the world outside the movie, and the entry
// points through which the player side (the Flash control, swfrender --input) tells them.
#pragma once

#include <string>

namespace swf::script {

class Engine;

// A key went down or up (the player's keyDown/keyUp, which hold the keys' state, pass it on
// through the engine's events): Key.isToggled and the Key listeners. Codes as Key.getCode()
// gives them (Windows virtual-key numbers).
void keyPressed(Engine &engine, int code);
void keyReleased(Engine &engine, int code);

// Pointer events for Mouse listeners (onMouseDown, onMouseUp, onMouseMove, onMouseWheel).
void mousePressed(Engine &engine);
void mouseReleased(Engine &engine);
void mouseMoved(Engine &engine);
void mouseWheel(Engine &engine, int delta);
// Whether a script asked for the pointer to be hidden (Mouse.hide()).
bool mouseHidden(Engine &engine);

// Stage: the view's size in pixels (Stage.width/height under "noScale"); a change broadcasts
// onResize. The scale mode and alignment scripts set, for the view to apply.
void setStageViewSize(Engine &engine, double width, double height);
std::string stageScaleMode(Engine &engine); // "showAll", "noBorder", "exactFit", "noScale"
std::string stageAlign(Engine &engine);     // any of "LTRB" in that order; "" for centred

} // namespace swf::script
