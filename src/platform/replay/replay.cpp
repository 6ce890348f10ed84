/*
 * Turns a Replay into bytes and back. EncodeReplay writes a plain header and then the zlib-packed
 * output of EncodeFrames, in which a frame stores only what changed. DecodeReplay runs the same
 * steps in reverse and reads through Reader, whose `bad` flag stays set after the first error, so
 * a run of reads can be checked once at its end. Encoder and decoder carry the same running state,
 * the last time step and the last value per slot, and must update it at the same points, or later
 * values come out wrong.
 */
#include "platform/replay/replay.h"

#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>

#include "platform/replay/build_id.h"

namespace Tolvan::Platform {

namespace {

// The bits of a float as an integer and back (std::bit_cast, which the browser's library lacks).
template <class To, class From>
To BitCast(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

constexpr std::string_view kMagic = "TVRP";
// Frame flags.
constexpr uint8_t kNewStep = 1, kHasInputs = 2, kHasEvents = 4;
// Slots are shared by index modulo 16, so actions 3 and 19 use the same one. That still decodes
// exactly, because both directions share it alike; only the deltas may get larger.
constexpr size_t kValueActions = 16; // action indices whose last value is kept for the delta coding

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02,
// and values below 128 take one byte.
void PutVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Delta coding of a value: the difference of its bits from the last value's, zigzagged (a value
// that moves a little has bits close to the last one's).
uint64_t Delta(uint32_t now, uint32_t last) {
    // The subtraction wraps in 32 bits and is read as signed, so any pair of values works. Zigzag
    // then puts the sign in bit 0: +1 becomes 2, -1 becomes 1, and small steps either way stay
    // short as varints.
    const int64_t d = static_cast<int64_t>(static_cast<int32_t>(now - last));
    return static_cast<uint64_t>((d << 1) ^ (d >> 63));
}
uint32_t Undelta(uint64_t zigzag, uint32_t last) {
    const int64_t d = static_cast<int64_t>(zigzag >> 1) ^ -static_cast<int64_t>(zigzag & 1);
    return last + static_cast<uint32_t>(d);
}

void PutText(std::string& out, std::string_view text) {
    PutVarint(out, text.size());
    out.append(text);
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Reads what PutVarint and friends wrote; any read past the end or malformed number sets `bad`.
struct Reader {
    std::string_view in;
    size_t at = 0;
    bool bad = false;
    uint8_t Byte() {
        // `at` stops at the end and never passes it, so `in.size() - at` in Text cannot wrap.
        if (at >= in.size()) {
            bad = true;
            return 0;
        }
        return static_cast<uint8_t>(in[at++]);
    }
    uint64_t Varint() {
        uint64_t v = 0;
        // Ten bytes at most, enough for 64 bits; an eleventh would be needed only by a malformed
        // number.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = Byte();
            if (bad) return 0;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        bad = true;
        return 0;
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
    std::string Text(size_t most) {
        const uint64_t n = Varint();
        // The length is checked against the bytes left before anything is allocated for it.
        if (bad || n > most || n > in.size() - at) {
            bad = true;
            return {};
        }
        std::string s(in.substr(at, n));
        at += n;
        return s;
    }
};

std::string EncodeFrames(const std::vector<ReplayFrame>& frames) {
    std::string out;
    PutVarint(out, frames.size());
    uint32_t step = 0;
    std::array<std::array<uint32_t, 2>, kValueActions> last{};
    for (const ReplayFrame& f : frames) {
        const uint32_t bits = BitCast<uint32_t>(f.dt);
        // The step is compared by its bits and starts at 0, so 60 frames of one nonzero step
        // without inputs or events take 5 bytes for the first and 1 for each other, 64 in all.
        const uint8_t flags = (bits != step ? kNewStep : 0) | (f.inputs.empty() ? 0 : kHasInputs) |
                              (f.events.empty() ? 0 : kHasEvents);
        out.push_back(static_cast<char>(flags));
        if (flags & kNewStep) PutU32(out, step = bits);
        if (flags & kHasInputs) {
            PutVarint(out, f.inputs.size());
            for (const ReplayInput& in : f.inputs) {
                // Two bits of op leave six for the action, so indices 0 to 63 fit: action 5 with
                // Value gives 5 * 4 + 2 = 22.
                out.push_back(static_cast<char>(in.action << 2 | static_cast<uint8_t>(in.op)));
                if (in.op == ReplayInput::Op::Value) {
                    // The change from the action's last value: most bits of a slowly moving value stay.
                    auto& prev = last[in.action % kValueActions];
                    const uint32_t x = BitCast<uint32_t>(in.x), y = BitCast<uint32_t>(in.y);
                    PutVarint(out, Delta(x, prev[0]));
                    PutVarint(out, Delta(y, prev[1]));
                    prev = {x, y};
                } else {
                    out.push_back(static_cast<char>(in.source));
                }
            }
        }
        if (flags & kHasEvents) {
            PutVarint(out, f.events.size());
            for (ReplayEvent e : f.events) out.push_back(static_cast<char>(e));
        }
    }
    return out;
}

bool DecodeFrames(std::string_view body, std::vector<ReplayFrame>& frames, uint64_t maxFrames, std::string& error) {
    Reader r{body};
    const uint64_t count = r.Varint();
    if (r.bad) return (error = "truncated"), false;
    if (count > maxFrames) return (error = "too many frames"), false;
    // Every frame takes at least its flags byte: a count beyond the bytes is a lie, not an allocation.
    if (count > body.size()) return (error = "truncated"), false;
    frames.resize(count);
    uint32_t step = 0;
    std::array<std::array<uint32_t, 2>, kValueActions> last{};
    for (ReplayFrame& f : frames) {
        const uint8_t flags = r.Byte();
        if (flags & ~(kNewStep | kHasInputs | kHasEvents)) r.bad = true;
        if (flags & kNewStep) step = r.U32();
        f.dt = BitCast<float>(step);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(f.dt >= 0.0f && f.dt <= 1.0f)) return (error = "a frame's time step is out of range"), false;
        if (flags & kHasInputs) {
            const uint64_t n = r.Varint();
            // The encoder sets the flag only for a non-empty list, so a count of 0 is malformed.
            if (n == 0 || n > Replay::kMostInputsPerFrame) r.bad = true;
            for (uint64_t i = 0; i < n && !r.bad; ++i) {
                const uint8_t head = r.Byte();
                ReplayInput in;
                in.action = head >> 2;
                in.op = static_cast<ReplayInput::Op>(head & 3);
                if (in.op == ReplayInput::Op::Value) {
                    auto& prev = last[in.action % kValueActions];
                    const uint64_t dx = r.Varint(), dy = r.Varint();
                    if (dx > UINT32_MAX || dy > UINT32_MAX) r.bad = true;
                    prev = {Undelta(dx, prev[0]), Undelta(dy, prev[1])};
                    in.x = BitCast<float>(prev[0]);
                    in.y = BitCast<float>(prev[1]);
                    if (!std::isfinite(in.x) || !std::isfinite(in.y)) r.bad = true;
                } else {
                    in.source = r.Byte();
                    // The kAgain bit is masked off first: 0x85 counts as control 5, and controls 0
                    // to 31 are accepted.
                    if ((in.source & ~ReplayInput::kAgain) >= 32) r.bad = true;
                }
                f.inputs.push_back(in);
            }
        }
        if (flags & kHasEvents) {
            const uint64_t n = r.Varint();
            if (n == 0 || n > Replay::kMostInputsPerFrame) r.bad = true;
            for (uint64_t i = 0; i < n && !r.bad; ++i) {
                const uint8_t e = r.Byte();
                if (e < 1 || e > 4) r.bad = true;
                f.events.push_back(static_cast<ReplayEvent>(e));
            }
        }
        // One check per frame is enough, since the loops above stop on `bad`. The frames read so
        // far stay in `frames`, and DecodeReplay drops them with its whole result.
        if (r.bad) return (error = "malformed frames"), false;
    }
    if (r.at != body.size()) return (error = "bytes after the last frame"), false;
    return true;
}

} // namespace

std::string EncodeReplay(const Replay& replay) {
    std::string out(kMagic);
    out.push_back(static_cast<char>(Replay::kFormatVersion));
    PutText(out, replay.buildId);
    PutText(out, replay.contentRevision);
    PutVarint(out, replay.seed);
    PutVarint(out, (replay.startsRunAtOnce ? 1 : 0) | (replay.retriesByItself ? 2 : 0)); // session flags
    PutText(out, replay.playerRecord);
    PutText(out, replay.settings);
    const std::string body = EncodeFrames(replay.frames);
    // compressBound gives the worst case, so the packed bytes fit; `size` then comes back as the
    // real length.
    uLongf size = compressBound(body.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size(),
              Z_BEST_COMPRESSION);
    packed.resize(size);
    // The unpacked size goes first so that the reader can allocate the whole body before
    // inflating.
    PutVarint(out, body.size());
    out += packed;
    return out;
}

std::optional<Replay> DecodeReplay(std::string_view bytes, std::string& error, const ReplayReadLimits& limits) {
    if (bytes.size() > limits.maxBytes) return (error = "too large"), std::nullopt;
    if (bytes.size() < kMagic.size() + 1 || bytes.substr(0, kMagic.size()) != kMagic)
        return (error = "not a replay"), std::nullopt;
    if (static_cast<uint8_t>(bytes[kMagic.size()]) != Replay::kFormatVersion)
        return (error = "another format version"), std::nullopt;
    Reader r{bytes, kMagic.size() + 1};
    Replay replay;
    replay.buildId = r.Text(Replay::kMostHeaderText);
    replay.contentRevision = r.Text(Replay::kMostHeaderText);
    replay.seed = r.Varint();
    const uint64_t flags = r.Varint();
    if (flags > 3) r.bad = true;
    replay.startsRunAtOnce = flags & 1;
    replay.retriesByItself = flags & 2;
    replay.playerRecord = r.Text(Replay::kMostHeaderText);
    replay.settings = r.Text(Replay::kMostHeaderText);
    const uint64_t bodySize = r.Varint();
    if (r.bad) return (error = "truncated"), std::nullopt;
    // Checked before the allocation below, so that a wrong size field cannot ask for a huge
    // buffer.
    if (bodySize > limits.maxBytes) return (error = "too large"), std::nullopt;
    std::string body(bodySize, '\0');
    uLongf size = bodySize;
    // Goes in as the bytes available and comes out as the bytes zlib consumed, which shows below
    // whether anything follows the stream.
    uLong packedSize = bytes.size() - r.at;
    const int rc = uncompress2(reinterpret_cast<Bytef*>(body.data()), &size,
                               reinterpret_cast<const Bytef*>(bytes.data() + r.at), &packedSize);
    // A stream cut short, or one whose bytes or checksum are wrong.
    if (rc != Z_OK || size != bodySize) return (error = "truncated or corrupted"), std::nullopt;
    if (r.at + packedSize != bytes.size()) return (error = "bytes after the end"), std::nullopt;
    if (!DecodeFrames(body, replay.frames, limits.maxFrames, error)) return std::nullopt;
    return replay;
}

const char* ThisBuildId() { return TOLVAN_BUILD_ID; }
const char* ThisContentRevision() { return TOLVAN_CONTENT_REVISION; }

} // namespace Tolvan::Platform
