#pragma once

#include "format/mp3.h"
#include "format/types.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace swf {

struct SoundCharacter;

// How a group of sounds (a clip's) is heard: volume and pan as the script's Sound object sets
// them. Volume 100 and pan 0 leave a sound as it is.
struct SoundTransform
{
    double leftToLeft = 1.0;   // share of the left channel that goes left, 0..1
    double leftToRight = 0.0;
    double rightToRight = 1.0;
    double rightToLeft = 0.0;
    double volume = 1.0;       // 0..1 and beyond, as set

    static SoundTransform fromVolumePan(int volume, int pan)
    {
        SoundTransform t;
        t.volume = std::max(0, volume) / 100.0;
        pan = std::clamp(pan, -100, 100);
        // Panning turns the far side down; the near side stays whole.
        if (pan < 0)
            t.rightToRight = 1.0 + pan / 100.0;
        else if (pan > 0)
            t.leftToLeft = 1.0 - pan / 100.0;
        return t;
    }
    friend bool operator==(const SoundTransform &, const SoundTransform &) = default;
};

// A sound file a script loaded: an MP3 file's bytes, checked and measured when read. The
// output decodes it as it plays it.
struct LoadedSound
{
    std::string bytes;
    Mp3File mp3;
};

// Where the player sends its sounds (the media layer's mixer plays them). In tests, and where
// nothing is to be heard, the silent output takes every call and plays nothing.
//
// A group is the clip whose sounds they are, for the script's Sound objects: the timeline that
// started an event sound or streams, nullptr for the movie's own root.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // An event sound (StartSound, a button's sound) begins, or stops when info.syncStop is set.
    virtual void startSound(const SoundCharacter &sound, const SoundInfo &info, const void *group) = 0;
    // A timeline's stream sound: the head when the timeline starts it, then one block a frame.
    virtual void streamHead(const void *timeline, const SoundStreamHead &head) = 0;
    virtual void streamBlock(const void *timeline, const SoundStreamBlock &block) = 0;
    // A frame of the timeline ran without a block: a frame's silence, if it streams.
    virtual void streamNoBlock(const void *) {}
    // The timeline jumped: sound queued from the frames before is dropped, and the stream
    // starts again at the next block.
    virtual void streamJump(const void *) {}
    // Everything stops (the movie was stopped or dropped, or stopAllSounds).
    virtual void stopAll() = 0;

    // The script's Sound objects. start gives the voice started (0: none); stop stops the
    // group's sounds (every sound for nullptr), or only `only`.
    virtual uint64_t startFor(const SoundCharacter &, const void * /*group*/, double /*offsetSeconds*/, int /*loops*/)
    {
        return 0;
    }
    virtual void stopFor(const void * /*group*/, const SoundCharacter * /*only*/) {}
    // A loaded sound starts, as one of the group's sounds; the voice started, 0 for none.
    virtual uint64_t startLoaded(const std::shared_ptr<const LoadedSound> &, const void * /*group*/,
                                 double /*offsetSeconds*/, int /*loops*/)
    {
        return 0;
    }
    virtual void stopVoice(uint64_t) {}
    // Milliseconds into its sound a voice is; -1 once it ended or when unknown.
    virtual double positionMs(uint64_t) const { return -1; }
    // Voices that played to their end since the last call.
    virtual std::vector<uint64_t> takeEnded() { return {}; }
    // Voices stopped since the last call (by a stop, or giving their place to another sound):
    // they will not end.
    virtual std::vector<uint64_t> takeStopped() { return {}; }
    virtual void setTransform(const void * /*group*/, const SoundTransform &) {}
    // The timeline went away: its stream ends and its group is forgotten.
    virtual void timelineGone(const void *) {}
};

class SilentSoundOutput final : public SoundOutput
{
public:
    void startSound(const SoundCharacter &, const SoundInfo &, const void *) override { ++m_events; }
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
