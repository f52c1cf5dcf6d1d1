#include "mixer.h"

#include <algorithm>
#include <cmath>

namespace swf::media {

bool Mixer::place(Voice &v, size_t length, const SoundInfo &info, double offsetSeconds)
{
    // In and out points count 44.1 kHz frames, which is the output rate.
    v.begin = std::min<size_t>(info.inPoint.value_or(0), length);
    v.end = info.outPoint && *info.outPoint > 0 ? std::min<size_t>(*info.outPoint, length) : length;
    if (v.end <= v.begin)
        return false;
    v.pos = v.begin + std::min<size_t>(size_t(std::max(0.0, offsetSeconds) * OutputRate), v.end - v.begin - 1);
    v.loopsLeft = std::max<int>(1, info.loopCount.value_or(1));
    if (info.envelope)
        v.envelope = *info.envelope;
    return true;
}

uint64_t Mixer::start(std::shared_ptr<const StereoSamples> samples, Key sound, const SoundInfo &info, Key group,
                      double offsetSeconds)
{
    if (!samples)
        return 0;
    Voice v;
    const size_t length = samples->size() / 2;
    v.samples = std::move(samples);
    v.sound = sound;
    v.group = group;
    if (!place(v, length, info, offsetSeconds))
        return 0;
    return add(std::move(v));
}

uint64_t Mixer::start(std::unique_ptr<SampleSource> source, Key sound, const SoundInfo &info, Key group,
                      double offsetSeconds)
{
    if (!source)
        return 0;
    Voice v;
    const size_t length = source->length();
    v.source = std::move(source);
    v.sound = sound;
    v.group = group;
    if (!place(v, length, info, offsetSeconds))
        return 0;
    v.source->seek(v.pos);
    return add(std::move(v));
}

uint64_t Mixer::add(Voice v)
{
    std::lock_guard lock(m_mutex);
    if (int(m_voices.size()) >= MaxVoices) {
        // Full: a sound decoded as it plays takes the oldest other sound's place; any other
        // sound is refused.
        const auto other = std::find_if(m_voices.begin(), m_voices.end(), [](const Voice &o) { return !o.source; });
        if (!v.source || other == m_voices.end())
            return 0;
        const uint64_t gone = other->id;
        m_voices.erase(other);
        if (m_onStop)
            m_onStop(gone);
    }
    v.id = m_nextVoice++;
    m_voices.push_back(std::move(v));
    return m_voices.back().id;
}

template <class Pred>
void Mixer::stopWhere(Pred stop)
{
    for (auto it = m_voices.begin(); it != m_voices.end();) {
        if (!stop(*it)) {
            ++it;
            continue;
        }
        const uint64_t id = it->id;
        it = m_voices.erase(it);
        if (m_onStop)
            m_onStop(id);
    }
}

void Mixer::stopSound(Key sound)
{
    std::lock_guard lock(m_mutex);
    stopWhere([&](const Voice &v) { return v.sound == sound; });
}

void Mixer::stopGroup(Key group)
{
    std::lock_guard lock(m_mutex);
    stopWhere([&](const Voice &v) { return v.group == group; });
}

void Mixer::stopVoice(uint64_t voice)
{
    std::lock_guard lock(m_mutex);
    stopWhere([&](const Voice &v) { return v.id == voice; });
}

bool Mixer::playing(Key sound) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_voices.begin(), m_voices.end(), [&](const Voice &v) { return v.sound == sound; });
}

bool Mixer::voicePlaying(uint64_t voice) const
{
    return voicePosition(voice) >= 0;
}

int64_t Mixer::voicePosition(uint64_t voice) const
{
    std::lock_guard lock(m_mutex);
    for (const Voice &v : m_voices) {
        if (v.id == voice)
            return int64_t(v.pos);
    }
    return -1;
}

void Mixer::setOnVoiceEnd(std::function<void(uint64_t)> onEnd)
{
    std::lock_guard lock(m_mutex);
    m_onEnd = std::move(onEnd);
}

void Mixer::setOnVoiceStop(std::function<void(uint64_t)> onStop)
{
    std::lock_guard lock(m_mutex);
    m_onStop = std::move(onStop);
}

void Mixer::setTransform(Key group, const SoundTransform &transform)
{
    std::lock_guard lock(m_mutex);
    m_transforms[group] = transform;
}

SoundTransform Mixer::transform(Key group) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_transforms.find(group);
    return it == m_transforms.end() ? SoundTransform{} : it->second;
}

void Mixer::streamAppend(Key stream, const int16_t *frames, size_t count)
{
    std::lock_guard lock(m_mutex);
    Stream &s = m_streams[stream];
    m_fed += count;
    const size_t cut = std::min(s.debt, count);
    s.debt -= cut;
    if (s.queued() + count - cut > MaxStreamQueueFrames)
        return;
    s.dry = s.dry && count == cut;
    s.queue.insert(s.queue.end(), frames + cut * 2, frames + count * 2);
}

void Mixer::streamSilence(Key stream, size_t count)
{
    std::lock_guard lock(m_mutex);
    Stream &s = m_streams[stream];
    m_fed += count;
    const size_t cut = std::min(s.debt, count);
    s.debt -= cut;
    if (s.queued() + count - cut > MaxStreamQueueFrames)
        return;
    s.dry = s.dry && count == cut;
    s.queue.resize(s.queue.size() + (count - cut) * 2, 0);
}

void Mixer::streamDrop(Key stream)
{
    std::lock_guard lock(m_mutex);
    m_streams.erase(stream);
}

void Mixer::streamTrim(size_t frames)
{
    std::lock_guard lock(m_mutex);
    for (auto &[key, s] : m_streams) {
        if (s.queued() > frames)
            s.queueStart = s.queue.size() - frames * 2;
        s.debt = 0;
    }
}

size_t Mixer::streamQueued() const
{
    std::lock_guard lock(m_mutex);
    size_t most = 0;
    for (const auto &[key, s] : m_streams)
        most = std::max(most, s.queued());
    return most;
}

void Mixer::streamSettle()
{
    std::lock_guard lock(m_mutex);
    for (auto &[key, s] : m_streams)
        s.debt = 0;
}

uint64_t Mixer::streamFed() const
{
    std::lock_guard lock(m_mutex);
    return m_fed;
}

Mixer::StreamGaps Mixer::streamGaps() const
{
    std::lock_guard lock(m_mutex);
    return m_gaps;
}

void Mixer::stopAll()
{
    std::lock_guard lock(m_mutex);
    stopWhere([](const Voice &) { return true; });
    m_streams.clear();
}

void Mixer::forgetGroup(Key group)
{
    std::lock_guard lock(m_mutex);
    m_streams.erase(group);
    if (group)
        m_transforms.erase(group);
}

int Mixer::voices() const
{
    std::lock_guard lock(m_mutex);
    return int(m_voices.size());
}

uint64_t Mixer::mixed() const
{
    std::lock_guard lock(m_mutex);
    return m_mixed;
}

// A group's transform followed by the movie's.
SoundTransform Mixer::effective(Key group) const
{
    const auto own = m_transforms.find(group);
    const SoundTransform g = own == m_transforms.end() ? SoundTransform{} : own->second;
    const auto master = group ? m_transforms.find(nullptr) : m_transforms.end();
    if (master == m_transforms.end())
        return g;
    const SoundTransform &m = master->second;
    SoundTransform t;
    t.leftToLeft = m.leftToLeft * g.leftToLeft + m.rightToLeft * g.leftToRight;
    t.rightToLeft = m.leftToLeft * g.rightToLeft + m.rightToLeft * g.rightToRight;
    t.leftToRight = m.leftToRight * g.leftToLeft + m.rightToRight * g.leftToRight;
    t.rightToRight = m.leftToRight * g.rightToLeft + m.rightToRight * g.rightToRight;
    t.volume = m.volume * g.volume;
    return t;
}

// Envelope levels (0..32768) at a position of the sound, straight lines between the points.
void Mixer::envelopeLevels(const Voice &v, size_t pos, int *left, int *right) const
{
    const auto &e = v.envelope;
    auto after = std::upper_bound(e.begin(), e.end(), pos, [](size_t p, const SoundEnvelope &pt) { return p < pt.pos44; });
    if (after == e.begin()) {
        *left = e.front().leftLevel;
        *right = e.front().rightLevel;
        return;
    }
    if (after == e.end()) {
        *left = e.back().leftLevel;
        *right = e.back().rightLevel;
        return;
    }
    const SoundEnvelope &a = *(after - 1);
    const SoundEnvelope &b = *after;
    const double t = b.pos44 > a.pos44 ? double(pos - a.pos44) / double(b.pos44 - a.pos44) : 0.0;
    *left = int(a.leftLevel + (int(b.leftLevel) - int(a.leftLevel)) * t);
    *right = int(a.rightLevel + (int(b.rightLevel) - int(a.rightLevel)) * t);
}

const int16_t *Mixer::framesOf(Voice &v, size_t count)
{
    if (!v.source)
        return v.samples->data() + 2 * v.pos;
    m_read.resize(count * 2);
    v.source->read(m_read.data(), count);
    return m_read.data();
}

void Mixer::mix(int16_t *out, size_t frames)
{
    std::vector<uint64_t> ended;
    {
        std::lock_guard lock(m_mutex);
        m_accum.assign(frames * 2, 0);
        int32_t *acc = m_accum.data();

        for (auto &[key, s] : m_streams) {
            const size_t n = std::min(frames, s.queued());
            const SoundTransform t = effective(key);
            const int16_t *src = s.queue.data() + s.queueStart;
            const bool plain = t == SoundTransform{};
            for (size_t i = 0; i < n; ++i) {
                const int l = src[2 * i];
                const int r = src[2 * i + 1];
                if (plain) {
                    acc[2 * i] += l;
                    acc[2 * i + 1] += r;
                } else {
                    acc[2 * i] += int32_t((l * t.leftToLeft + r * t.rightToLeft) * t.volume);
                    acc[2 * i + 1] += int32_t((r * t.rightToRight + l * t.leftToRight) * t.volume);
                }
            }
            s.queueStart += n * 2;
            s.debt = std::min(MaxStreamDebtFrames, s.debt + (frames - n));
            if (n < frames) {
                m_gaps.frames += frames - n;
                if (!s.dry)
                    ++m_gaps.gaps;
                s.dry = true;
            }
            // Keep the queue from growing without end: drop what was mixed now and then.
            if (s.queueStart > s.queue.size() / 2) {
                s.queue.erase(s.queue.begin(), s.queue.begin() + std::ptrdiff_t(s.queueStart));
                s.queueStart = 0;
            }
        }

        for (auto it = m_voices.begin(); it != m_voices.end();) {
            Voice &v = *it;
            const SoundTransform t = effective(v.group);
            bool done = false;
            size_t i = 0;
            while (i < frames) {
                if (v.pos >= v.end) {
                    if (--v.loopsLeft <= 0) {
                        done = true;
                        break;
                    }
                    v.pos = v.begin;
                    if (v.source)
                        v.source->seek(v.pos);
                }
                // As far as the sound's out point in one run.
                const size_t n = std::min(frames - i, v.end - v.pos);
                const int16_t *src = framesOf(v, n);
                for (size_t k = 0; k < n; ++k, ++i) {
                    double l = src[2 * k];
                    double r = src[2 * k + 1];
                    if (!v.envelope.empty()) {
                        int el = 0;
                        int er = 0;
                        envelopeLevels(v, v.pos, &el, &er);
                        l = l * el / 32768.0;
                        r = r * er / 32768.0;
                    }
                    acc[2 * i] += int32_t((l * t.leftToLeft + r * t.rightToLeft) * t.volume);
                    acc[2 * i + 1] += int32_t((r * t.rightToRight + l * t.leftToRight) * t.volume);
                    ++v.pos;
                }
            }
            if (!done && v.pos >= v.end && v.loopsLeft <= 1)
                done = true;
            if (done) {
                ended.push_back(v.id);
                it = m_voices.erase(it);
            } else {
                ++it;
            }
        }

        for (size_t i = 0; i < frames * 2; ++i)
            out[i] = int16_t(std::clamp<int32_t>(acc[i], -32768, 32767));
        m_mixed += frames;
        // Told under the lock, so whoever set the callback can take it away safely; the
        // callback must not call the mixer.
        if (m_onEnd) {
            for (uint64_t id : ended)
                m_onEnd(id);
        }
    }
}

} // namespace swf::media
