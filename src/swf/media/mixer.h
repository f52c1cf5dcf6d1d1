#pragma once

#include "audiodecoder.h"
#include "format/types.h"
#include "player/soundoutput.h"
#include "samplesource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace swf::media {

using swf::SoundTransform;

// One movie's sounds mixed to stereo 16-bit at the output rate: event sounds (each with its
// sound info: in and out points, loops, envelope) and stream sounds fed a frame at a time. It
// knows no device: whoever plays the sound pulls the samples with mix(). Safe to use from two
// threads (the player's and an audio device's).
class Mixer
{
public:
    // Sounds heard at once. The later original players document this limit and refuse a
    // sound past it rather than cut one that plays: so here, except that a sound decoded as it
    // plays (a loaded narration) takes the place of the oldest of the others, so that a lesson's
    // clicks and loops never cost it its narration.
    static constexpr int MaxVoices = 32;
    // A stream queue holds no more than this (a movie whose frames run far ahead of its sound).
    static constexpr size_t MaxStreamQueueFrames = size_t(OutputRate) * 10;
    // A stream behind by more than this has stopped, not fallen behind.
    static constexpr size_t MaxStreamDebtFrames = size_t(OutputRate) * 2;

    using Key = const void *;

    // Starts an event sound. `sound` names the sound (for stop and no-multiple), `group` the
    // clip it belongs to (for transforms and stopping by clip; nullptr: the movie's own).
    // Returns a voice number, or 0 when nothing was started.
    uint64_t start(std::shared_ptr<const StereoSamples> samples, Key sound, const SoundInfo &info, Key group = nullptr,
                   double offsetSeconds = 0.0);
    // The same for a sound decoded as it plays. The source is moved to its place (and
    // decodes a little) here, on the caller's thread; then it decodes in mix().
    uint64_t start(std::unique_ptr<SampleSource> source, Key sound, const SoundInfo &info, Key group = nullptr,
                   double offsetSeconds = 0.0);
    void stopSound(Key sound);
    void stopGroup(Key group);
    void stopVoice(uint64_t voice);
    bool playing(Key sound) const;
    bool voicePlaying(uint64_t voice) const;
    // Where a voice is in its sound, in output frames from the sound's start; -1 once it ended.
    int64_t voicePosition(uint64_t voice) const;
    // Called (on the thread that calls mix, with the mixer locked: it must not call the mixer)
    // when a voice has played to its end, not when stopped.
    void setOnVoiceEnd(std::function<void(uint64_t voice)> onEnd);
    // The same, when a voice is stopped or gives its place to another: it will not end.
    void setOnVoiceStop(std::function<void(uint64_t voice)> onStop);

    // A group's volume and pan. The transform of group nullptr is the whole movie's: it acts on
    // every sound, on top of the sound's own group.
    void setTransform(Key group, const SoundTransform &transform);
    SoundTransform transform(Key group) const;

    // Stream sound: a timeline's frames append their samples in order.
    void streamAppend(Key stream, const int16_t *frames, size_t count);
    void streamSilence(Key stream, size_t count);
    // The stream's queued sound is dropped (the timeline jumped or went away).
    void streamDrop(Key stream);
    // Every stream keeps no more than its last `frames` queued frames: the sound before them
    // was due while the device took nothing, and is gone.
    void streamTrim(size_t frames);
    // Frames queued and not yet mixed, of the stream with the most queued; 0 with none.
    size_t streamQueued() const;
    // A stream mixed while its queue was empty has fallen behind what is heard: the frames
    // that come late are cut by as much, so the sound keeps its time and the timeline catches
    // up with it. Settling forgets that debt (the streams stopped being fed).
    void streamSettle();
    // Frames ever appended to any stream: grows while some timeline feeds a stream.
    uint64_t streamFed() const;
    // Times a stream ran dry (was mixed with less queued than asked for) and the frames it
    // lacked: silence heard where the stream's sound was due, as when its timeline falls
    // behind. A stream whose timeline stopped feeding it runs dry once more, for good.
    struct StreamGaps
    {
        int gaps = 0;
        uint64_t frames = 0;
    };
    StreamGaps streamGaps() const;

    // Stops every sound and empties the streams.
    void stopAll();
    int voices() const;
    // The group is gone: its transform is forgotten and its stream dropped.
    void forgetGroup(Key group);

    // Fills `frames` stereo frames (2 * frames samples) with what plays next.
    void mix(int16_t *out, size_t frames);
    // Frames mixed since the mixer was made.
    uint64_t mixed() const;

private:
    struct Voice
    {
        uint64_t id = 0;
        std::shared_ptr<const StereoSamples> samples; // or:
        std::unique_ptr<SampleSource> source;         // read from pos on, in order
        Key sound = nullptr;
        Key group = nullptr;
        size_t begin = 0;        // in point, frames
        size_t end = 0;          // out point (exclusive), frames
        size_t pos = 0;          // next frame to play
        int loopsLeft = 1;       // plays still to finish, this one included
        std::vector<SoundEnvelope> envelope;
    };
    struct Stream
    {
        std::vector<int16_t> queue; // interleaved frames not yet mixed, from queueStart on
        size_t queueStart = 0;      // in samples
        size_t debt = 0;            // frames mixed with nothing queued, to cut from what comes
        bool dry = false;           // ran dry and not fed since
        size_t queued() const { return (queue.size() - queueStart) / 2; }
    };

    // The voice's in and out points, place and loops; false when nothing of it plays.
    static bool place(Voice &v, size_t length, const SoundInfo &info, double offsetSeconds);
    uint64_t add(Voice v);
    // The next `count` frames of the voice from its place.
    const int16_t *framesOf(Voice &v, size_t count);
    // Stops the voices `stop` picks, telling of each.
    template <class Pred>
    void stopWhere(Pred stop);
    void envelopeLevels(const Voice &v, size_t pos, int *left, int *right) const;
    SoundTransform effective(Key group) const;

    mutable std::mutex m_mutex;
    std::vector<Voice> m_voices;
    std::map<Key, Stream> m_streams;
    std::map<Key, SoundTransform> m_transforms;
    std::function<void(uint64_t)> m_onEnd;
    std::function<void(uint64_t)> m_onStop;
    std::vector<int32_t> m_accum;
    std::vector<int16_t> m_read; // a source's frames for one mix
    uint64_t m_nextVoice = 1;
    uint64_t m_fed = 0;
    uint64_t m_mixed = 0;
    StreamGaps m_gaps;
};

} // namespace swf::media
