#include "moviesound.h"

#include "mp3filesource.h"
#include "player/character.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace swf::media {

namespace {
constexpr size_t MaxProblems = 32;
// Voices told of and not yet taken, at most (nobody may be taking them).
constexpr size_t MaxToldVoices = 4096;
} // namespace

MovieSound::MovieSound(Mixer &mixer, double frameRate)
    : m_mixer(mixer)
    , m_frameLength(size_t(std::lround(OutputRate / (frameRate > 0.01 ? frameRate : 12.0))))
{
    m_mixer.setOnVoiceEnd([this](uint64_t voice) {
        std::lock_guard lock(m_endedMutex);
        if (m_ended.size() < MaxToldVoices)
            m_ended.push_back(voice);
    });
    m_mixer.setOnVoiceStop([this](uint64_t voice) {
        std::lock_guard lock(m_endedMutex);
        if (m_stopped.size() < MaxToldVoices)
            m_stopped.push_back(voice);
    });
}

MovieSound::~MovieSound()
{
    m_mixer.setOnVoiceEnd(nullptr);
    m_mixer.setOnVoiceStop(nullptr);
}

uint64_t MovieSound::startFor(const SoundCharacter &character, const void *group, double offsetSeconds, int loops)
{
    const DefineSound &sound = *character.def;
    auto pcm = samples(sound);
    if (!pcm)
        return 0;
    SoundInfo info;
    info.loopCount = uint16_t(std::clamp(loops, 1, 65535));
    return m_mixer.start(std::move(pcm), &sound, info, group, offsetSeconds);
}

uint64_t MovieSound::startLoaded(const std::shared_ptr<const LoadedSound> &sound, const void *group,
                                 double offsetSeconds, int loops)
{
    if (!sound)
        return 0;
    std::string error;
    const auto *bytes = reinterpret_cast<const uint8_t *>(sound->bytes.data());
    auto source = Mp3FileSource::create(sound, std::span<const uint8_t>(bytes, sound->bytes.size()), sound->mp3, &error);
    if (!source) {
        problem("loaded sound: " + error);
        return 0;
    }
    SoundInfo info;
    info.loopCount = uint16_t(std::clamp(loops, 1, 65535));
    return m_mixer.start(std::move(source), sound.get(), info, group, offsetSeconds);
}

void MovieSound::stopVoice(uint64_t voice)
{
    m_mixer.stopVoice(voice);
}

void MovieSound::stopFor(const void *group, const SoundCharacter *only)
{
    if (only)
        m_mixer.stopSound(only->def);
    else if (group)
        m_mixer.stopGroup(group);
    else
        stopAll();
}

double MovieSound::positionMs(uint64_t voice) const
{
    const int64_t at = m_mixer.voicePosition(voice);
    return at < 0 ? -1.0 : std::floor(double(at) * 1000.0 / OutputRate);
}

std::vector<uint64_t> MovieSound::takeEnded()
{
    std::lock_guard lock(m_endedMutex);
    return std::exchange(m_ended, {});
}

std::vector<uint64_t> MovieSound::takeStopped()
{
    std::lock_guard lock(m_endedMutex);
    return std::exchange(m_stopped, {});
}

void MovieSound::problem(std::string message)
{
    if (m_problems.size() < MaxProblems && std::find(m_problems.begin(), m_problems.end(), message) == m_problems.end())
        m_problems.push_back(std::move(message));
}

std::shared_ptr<const StereoSamples> MovieSound::samples(const DefineSound &sound)
{
    const auto it = m_sounds.find(&sound);
    if (it != m_sounds.end())
        return it->second;
    std::shared_ptr<const StereoSamples> decoded;
    Expected<StereoSamples> r = decodeSound(sound);
    if (r)
        decoded = std::make_shared<const StereoSamples>(std::move(*r));
    else
        problem("sound " + std::to_string(sound.soundId) + ": " + r.error());
    m_sounds.emplace(&sound, decoded);
    return decoded;
}

void MovieSound::startSound(const SoundCharacter &sound, const SoundInfo &info, const void *group)
{
    const DefineSound &def = *sound.def;
    if (info.syncStop) {
        m_mixer.stopSound(&def);
        return;
    }
    // No-multiple: a sound already playing is not started again.
    if (info.syncNoMultiple && m_mixer.playing(&def))
        return;
    if (auto pcm = samples(def))
        m_mixer.start(std::move(pcm), &def, info, group);
}

void MovieSound::streamHead(const void *timeline, const SoundStreamHead &head)
{
    auto it = m_streams.find(timeline);
    // A looping timeline meets its head again: the stream goes on as it was.
    if (it != m_streams.end() && it->second.head == head)
        return;
    StreamState s;
    s.head = head;
    std::string error;
    s.decoder = AudioDecoder::create(AudioFormat::of(head), &error);
    if (!s.decoder)
        problem("stream sound: " + error);
    m_mixer.streamDrop(timeline);
    m_streams.insert_or_assign(timeline, std::move(s));
}

void MovieSound::streamBlock(const void *timeline, const SoundStreamBlock &block)
{
    const auto it = m_streams.find(timeline);
    if (it == m_streams.end())
        return; // a block without a head: nothing says what it holds
    StreamState &s = it->second;
    s.begun = true;
    if (!s.decoder) {
        m_mixer.streamSilence(timeline, m_frameLength);
        return;
    }
    std::span<const uint8_t> data = block.streamSoundData.span();
    const bool restart = s.restart;
    if (restart) {
        // A new start (first block, or after a jump): the decoder begins clean.
        std::string error;
        s.decoder = AudioDecoder::create(AudioFormat::of(s.head), &error);
        s.restart = false;
    }
    if (s.head.streamSoundCompression == SoundFormat::Mp3) {
        const std::optional<Mp3StreamBlock> mp3 = splitMp3StreamBlock(data);
        if (!mp3) {
            m_mixer.streamSilence(timeline, m_frameLength);
            return;
        }
        data = mp3->data;
        // Started here: the block's first MP3 frame begins before the frame's sound does.
        if (restart && mp3->seekSamples > 0)
            s.decoder->skip(mp3->seekSamples);
    }
    s.scratch.clear();
    if (!s.decoder->decode(data, s.scratch))
        problem("stream sound: " + s.decoder->error());
    if (s.scratch.empty())
        return;
    m_mixer.streamAppend(timeline, s.scratch.data(), s.scratch.size() / 2);
}

void MovieSound::streamNoBlock(const void *timeline)
{
    // A head alone (some tools write one into every movie) starts no sound: until a block
    // comes there is nothing to keep time with, and the clock paces the frames.
    const auto it = m_streams.find(timeline);
    if (it != m_streams.end() && it->second.begun)
        m_mixer.streamSilence(timeline, m_frameLength);
}

void MovieSound::streamJump(const void *timeline)
{
    const auto it = m_streams.find(timeline);
    if (it == m_streams.end())
        return;
    m_mixer.streamDrop(timeline);
    it->second.restart = true;
}

void MovieSound::setTransform(const void *group, const SoundTransform &transform)
{
    m_mixer.setTransform(group, transform);
}

void MovieSound::timelineGone(const void *timeline)
{
    m_streams.erase(timeline);
    m_mixer.forgetGroup(timeline);
}

void MovieSound::stopAll()
{
    m_mixer.stopAll();
    for (auto &[timeline, s] : m_streams)
        s.restart = true;
}

} // namespace swf::media
