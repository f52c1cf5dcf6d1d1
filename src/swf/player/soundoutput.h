#pragma once

#include "format/types.h"

namespace swf {

struct SoundCharacter;

// Where the player sends its sounds (the media layer's mixer plays them). In tests, and where
// nothing is to be heard, the silent output takes every call and plays nothing.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // An event sound (StartSound) begins, or stops when info.syncStop is set.
    virtual void startSound(const SoundCharacter &sound, const SoundInfo &info) = 0;
    // A timeline's stream sound: the head when the timeline starts it, then one block a frame.
    virtual void streamHead(const void *timeline, const SoundStreamHead &head) = 0;
    virtual void streamBlock(const void *timeline, const SoundStreamBlock &block) = 0;
    // A frame of the timeline ran without a block: a frame's silence, if it streams.
    virtual void streamNoBlock(const void *) {}
    // The timeline jumped: sound queued from the frames before is dropped, and the stream
    // starts again at the next block.
    virtual void streamJump(const void *) {}
    // Everything stops (the movie was stopped or dropped).
    virtual void stopAll() = 0;
};

class SilentSoundOutput final : public SoundOutput
{
public:
    void startSound(const SoundCharacter &, const SoundInfo &) override { ++m_events; }
    void streamHead(const void *, const SoundStreamHead &) override {}
    void streamBlock(const void *, const SoundStreamBlock &) override { ++m_blocks; }
    void stopAll() override {}

    // How many calls arrived, for tests of the player's hooks.
    int events() const { return m_events; }
    int blocks() const { return m_blocks; }

private:
    int m_events = 0;
    int m_blocks = 0;
};

} // namespace swf
