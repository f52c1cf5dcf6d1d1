#pragma once

#include "audiodecoder.h"
#include "mixer.h"
#include "player/soundoutput.h"

#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace swf::media {

// The player's sound output for one movie: event sounds decoded once and played by the mixer,
// each timeline's stream decoded block by block into the mixer's stream queue, a frame's
// silence for a streaming frame without a block once the stream has begun. Loaded sounds are
// decoded as they play, each voice its own decoder, so that a long narration costs no more at
// its start than later.
class MovieSound final : public SoundOutput
{
public:
    // `frameRate`: the movie's, for the length of a silent frame.
    MovieSound(Mixer &mixer, double frameRate);
    ~MovieSound() override;

    void startSound(const SoundCharacter &sound, const SoundInfo &info, const void *group) override;
    void streamHead(const void *timeline, const SoundStreamHead &head) override;
    void streamBlock(const void *timeline, const SoundStreamBlock &block) override;
    void streamNoBlock(const void *timeline) override;
    void streamJump(const void *timeline) override;
    void stopAll() override;

    uint64_t startFor(const SoundCharacter &sound, const void *group, double offsetSeconds, int loops) override;
    void stopFor(const void *group, const SoundCharacter *only) override;
    uint64_t startLoaded(const std::shared_ptr<const LoadedSound> &sound, const void *group, double offsetSeconds,
                         int loops) override;
    void stopVoice(uint64_t voice) override;
    double positionMs(uint64_t voice) const override;
    std::vector<uint64_t> takeEnded() override;
    std::vector<uint64_t> takeStopped() override;
    void setTransform(const void *group, const SoundTransform &transform) override;
    void timelineGone(const void *timeline) override;

    // An event sound decoded (once; later calls share it). Nothing when it cannot be decoded.
    std::shared_ptr<const StereoSamples> samples(const DefineSound &sound);
    Mixer &mixer() { return m_mixer; }
    // Output frames one movie frame lasts.
    size_t frameLength() const { return m_frameLength; }
    // Problems met (sounds that cannot be decoded), each once.
    const std::vector<std::string> &problems() const { return m_problems; }

private:
    struct StreamState
    {
        SoundStreamHead head;
        std::unique_ptr<AudioDecoder> decoder; // null: the format cannot be decoded
        bool restart = true;                   // the next block starts the sound afresh
        bool begun = false;                    // a block came: frames without one are silence
        StereoSamples scratch;
    };

    void problem(std::string message);

    Mixer &m_mixer;
    size_t m_frameLength;
    std::map<const DefineSound *, std::shared_ptr<const StereoSamples>> m_sounds;
    std::map<const void *, StreamState> m_streams;
    std::vector<std::string> m_problems;
    std::mutex m_endedMutex; // the mixer tells of ends and stops on the thread that mixes
    std::vector<uint64_t> m_ended;
    std::vector<uint64_t> m_stopped;
};

} // namespace swf::media
