// setInterval / clearInterval, setTimeout / clearTimeout. Intervals run on the movie's clock: the engine calls
// runIntervals once a frame tick, and every interval whose time has come runs then (more than
// once if it is shorter than a frame, up to a bound, as the original player's timers catch up).
#pragma once

namespace swf::script {

class Engine;

void runIntervals(Engine &engine, double nowMs);

} // namespace swf::script
