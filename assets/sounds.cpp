// Synthesised sound effects: engines, guns, explosions and a ricochet.
//
// 22050 Hz, 16-bit mono PCM, the plainest WAV that Allegro's sample loader
// takes. Each effect is normalised to the same peak below full scale, so
// nothing clips and the effects sit at comparable loudness.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "battle/data/binaryIo.h"
#include "generator.h"

namespace fs = std::filesystem;

namespace vxm::assets {

namespace {

constexpr int rate = 22050;
constexpr float twoPi = 6.28318530718f;
constexpr float peak = 0.89f; // about -1 dB

using Samples = std::vector<float>;

class Noise {
public:
    explicit Noise(uint32_t seed) : s_(seed) {}
    float next() // uniform in [-1, 1)
    {
        s_ = s_ * 1664525u + 1013904223u;
        return float(s_ >> 8) / float(1u << 23) - 1.0f;
    }

private:
    uint32_t s_;
};

// A two-pole resonant filter (state-variable form), retuned per sample.
class Filter {
public:
    void set(float cutoff, float q)
    {
        f_ = 2.0f * std::sin(3.14159265f * std::min(cutoff, rate * 0.45f) / rate);
        damp_ = 1.0f / q;
    }
    float low(float in)
    {
        step(in);
        return low_;
    }
    float band(float in)
    {
        step(in);
        return band_;
    }
    float high(float in)
    {
        step(in);
        return in - low_ - damp_ * band_;
    }

private:
    void step(float in)
    {
        low_ += f_ * band_;
        float high = in - low_ - damp_ * band_;
        band_ += f_ * high;
    }
    float f_ = 0.1f, damp_ = 1.0f, low_ = 0, band_ = 0;
};

Samples blank(float seconds) { return Samples(std::size_t(seconds * rate), 0.0f); }
float timeOf(std::size_t i) { return float(i) / rate; }
float decay(float t, float tau) { return std::exp(-t / tau); }
float attackRelease(float t, float total, float attack, float release)
{
    return std::min({1.0f, t / attack, std::max(0.0f, (total - t) / release)});
}

void normalise(Samples& s)
{
    float m = 0;
    for (float v : s)
        m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : s)
            v *= peak / m;
    // Ease the last few milliseconds to silence, so no click ends a sample.
    std::size_t tail = std::min<std::size_t>(s.size(), rate / 100);
    for (std::size_t i = 0; i < tail; ++i)
        s[s.size() - 1 - i] *= float(i) / tail;
}

// A gun report: a sharp muzzle crack, a falling thump and a rolling boom,
// with two echoes off the distance. Bigger guns get deeper, longer figures.
Samples gunshot(float seconds, float thumpFrom, float thumpTo, float boomTau, float crackLevel, uint32_t seed)
{
    Samples s = blank(seconds);
    Noise n(seed);
    Filter boomLp, crackHp, rumble;
    rumble.set(120, 0.7f);
    crackHp.set(2500, 0.7f);
    float phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = timeOf(i);
        float white = n.next();
        float crack = crackHp.high(white) * decay(t, 0.012f) * crackLevel;
        boomLp.set(200 + 2500 * decay(t, 0.05f), 0.8f);
        float boom = boomLp.low(white) * decay(t, boomTau) * std::min(1.0f, t / 0.003f);
        float f = thumpTo + (thumpFrom - thumpTo) * decay(t, 0.08f);
        phase += twoPi * f / rate;
        float thump = std::sin(phase) * decay(t, boomTau * 0.5f) * 0.9f;
        float roll = rumble.low(n.next()) * 3.0f * decay(t, boomTau * 2.0f) * std::min(1.0f, t / 0.05f);
        s[i] = crack + boom * 1.4f + thump + roll;
    }
    Filter echoLp;
    echoLp.set(900, 0.7f);
    Samples dry = s;
    for (auto [delay, gain] : {std::pair{0.13f, 0.35f}, std::pair{0.31f, 0.2f}}) {
        std::size_t d = std::size_t(delay * rate);
        for (std::size_t i = d; i < s.size(); ++i)
            s[i] += echoLp.low(dry[i - d]) * gain;
    }
    return s;
}

Samples trackedEngine()
{
    // A diesel that revs up as the unit sets off, and the clatter of its tracks.
    const float seconds = 1.8f;
    Samples s = blank(seconds);
    Noise n(0x7055);
    Filter exhaust, clank, rumble;
    exhaust.set(400, 1.2f);
    clank.set(1700, 8.0f);
    rumble.set(90, 0.7f);
    float firing = 0, linkPhase = 0, clankEnv = 0, clankTarget = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = timeOf(i);
        float f0 = 26 + 16 * (1 - decay(t, 0.35f)); // firing rate
        firing += f0 / rate;
        if (firing >= 1)
            firing -= 1;
        float pulse = decay(firing, 0.18f) * std::min(1.0f, firing / 0.04f); // each cylinder's bang
        float tone = 0;
        for (int h = 1; h <= 6; ++h)
            tone += std::sin(twoPi * firing * h + h) / h;
        float diesel = (exhaust.low(n.next()) * 2.5f + tone * 0.5f) * pulse;
        linkPhase += (5.0f + 4.0f * (1 - decay(t, 0.5f))) / rate; // links meeting the sprocket
        if (linkPhase >= 1) {
            linkPhase -= 1;
            clankTarget = 0.6f + 0.4f * std::fabs(n.next());
        }
        clankEnv += (clankTarget - clankEnv) * 0.05f; // a struck link, not a click
        clankTarget *= 0.997f;
        float clatter = clank.band(n.next()) * clankEnv * 0.8f;
        float ground = rumble.low(n.next()) * 2.0f;
        s[i] = (diesel + clatter * 0.5f + ground) * attackRelease(t, seconds, 0.08f, 0.6f);
    }
    return s;
}

Samples hoverEngine()
{
    // Lift fans spooling up: a rising turbine whine over rushing air.
    const float seconds = 1.8f;
    Samples s = blank(seconds);
    Noise n(0x4055);
    Filter air, low;
    low.set(150, 0.8f);
    float whine = 0, fan = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = timeOf(i);
        float spin = 1 - decay(t, 0.45f);
        whine += twoPi * (700 + 650 * spin) / rate;
        fan += twoPi * (95 + 70 * spin) / rate;
        air.set(500 + 900 * spin, 0.7f);
        float rush = air.low(n.next()) * (0.5f + 0.6f * spin) * 1.3f;
        float turbine = (std::sin(whine) * 0.35f + std::sin(whine * 2.01f) * 0.12f) * (0.3f + 0.7f * spin);
        float blades = std::sin(fan) * (0.5f + 0.5f * std::sin(fan * 0.25f)) * 0.35f;
        float throb = low.low(n.next()) * 2.0f;
        s[i] = (rush + turbine + blades + throb) * attackRelease(t, seconds, 0.15f, 0.6f);
    }
    return s;
}

Samples machineGun()
{
    // One round of the burst: the battle plays it for every round, so it is
    // short and dry, a crack and a bark with the action's clack.
    const float seconds = 0.2f;
    Samples s = blank(seconds);
    Noise n(0x3650);
    Filter bark, crack, clack;
    bark.set(700, 0.9f);
    crack.set(3500, 0.7f);
    clack.set(3200, 8.0f);
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = timeOf(i);
        float w = n.next();
        float v = crack.high(w) * decay(t, 0.006f) * 0.9f + bark.low(w) * decay(t, 0.03f) * 2.0f;
        if (t > 0.06f)
            v += clack.band(n.next()) * decay(t - 0.06f, 0.008f) * 1.5f;
        s[i] = v * std::min(1.0f, t / 0.0008f);
    }
    return s;
}

Samples explosion()
{
    // A blast whose brightness falls away, a deep shock and falling debris.
    const float seconds = 1.7f;
    Samples s = blank(seconds);
    Noise n(0xe4e4);
    Filter blast, debris, sub;
    debris.set(2800, 3.0f);
    sub.set(80, 0.8f);
    float phase = 0;
    float grit = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = timeOf(i);
        blast.set(250 + 3500 * decay(t, 0.09f), 0.9f);
        float body = blast.low(n.next()) * decay(t, 0.35f) * std::min(1.0f, t / 0.004f) * 1.6f;
        phase += twoPi * (38 + 40 * decay(t, 0.1f)) / rate;
        float shock = std::sin(phase) * decay(t, 0.25f);
        float rumble = sub.low(n.next()) * 4.0f * decay(t, 0.7f) * std::min(1.0f, t / 0.03f);
        if (t > 0.15f && t < 1.2f && std::fabs(n.next()) > 0.9993f)
            grit = 0.5f + 0.5f * std::fabs(n.next());
        grit *= 0.995f;
        float pieces = debris.band(n.next()) * grit * 0.6f;
        s[i] = body + shock + rumble + pieces;
    }
    return s;
}

Samples ricochet()
{
    // The round strikes and whines away: a tick, then a falling, wavering tone.
    const float seconds = 0.75f;
    Samples s = blank(seconds);
    Noise n(0x41c);
    Filter hit;
    hit.set(4000, 2.0f);
    float phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = timeOf(i);
        float tick = hit.band(n.next()) * decay(t, 0.004f) * 2.0f;
        float f = 1400 + 1700 * decay(t, 0.25f) + 60 * std::sin(twoPi * 23 * t);
        phase += twoPi * f / rate;
        float whine = (std::sin(phase) + 0.25f * std::sin(phase * 2.7f)) * std::min(1.0f, t / 0.01f) * decay(t, 0.22f);
        s[i] = tick + whine * 0.8f + n.next() * 0.05f * decay(t, 0.1f);
    }
    return s;
}

Bytes encodeWav(const Samples& s)
{
    ByteWriter out;
    const int32_t dataBytes = int32_t(s.size() * 2);
    out.bytes("RIFF", 4);
    out.int32(36 + dataBytes);
    out.bytes("WAVEfmt ", 8);
    out.int32(16);
    const uint8_t pcmMono[4] = {1, 0, 1, 0};
    out.bytes(pcmMono, 4);
    out.int32(rate);
    out.int32(rate * 2);
    const uint8_t alignBits[4] = {2, 0, 16, 0};
    out.bytes(alignBits, 4);
    out.bytes("data", 4);
    out.int32(dataBytes);
    for (float v : s) {
        int16_t q = int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        const uint8_t le[2] = {uint8_t(uint16_t(q) & 0xFF), uint8_t(uint16_t(q) >> 8)};
        out.bytes(le, 2);
    }
    return out.data();
}

} // namespace

bool writeSounds(const fs::path& soundDir, std::string& error)
{
    struct Effect {
        const char* file;
        Samples samples;
    };
    Effect effects[] = {
        {"TSS.wav", trackedEngine()},
        {"HSS.wav", hoverEngine()},
        {"ATS.wav", gunshot(1.9f, 70, 30, 0.45f, 0.8f, 0xa75)},
        {"HTS.wav", gunshot(1.3f, 110, 45, 0.25f, 1.2f, 0x475)},
        {"MGS.wav", machineGun()},
        {"EXP.wav", explosion()},
        {"RIC.wav", ricochet()},
    };
    for (Effect& e : effects) {
        normalise(e.samples);
        if (!writeFileAtomically((soundDir / e.file).string(), encodeWav(e.samples), error))
            return false;
    }
    return true;
}

} // namespace vxm::assets
