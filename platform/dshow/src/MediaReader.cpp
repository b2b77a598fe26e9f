/*
 * Decodes one stream of a media file through FFmpeg and converts its frames to RGB rows or
 * interleaved 16-bit sound. Open must succeed first; each successful Next then leaves one decoded
 * frame in the shared State, which the size, time and conversion methods read until Next is called
 * again. Times are in units of 100 nanoseconds, counted from the start of the container.
 * ProbeMediaFile runs the same path on each audio or video stream and lists those whose first
 * frame decodes within the limits.
 */
#include "MediaReader.h"
#include "dshow/Interfaces.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace dshow {

namespace {

constexpr int kMaxDimension = 8192;
// Converted rows are padded to a multiple of this many pixels.
constexpr int kConversionBlock = 64;
constexpr int kMaxSampleRate = 384000;
constexpr AVRational kReferenceTimeBase{1, 10000000};

// The largest block FFmpeg may allocate: a frame of the largest size the
// reader takes, in 32-bit pixels, with room for the decoder's padding. A
// damaged header (a WAVE chunk claiming gigabytes) is refused at the
// allocation instead of reserving memory the file cannot fill.
constexpr size_t kLargestBlock = size_t(kMaxDimension) * kMaxDimension * 4 + (size_t{1} << 20);

// The layer reports through its results; FFmpeg's own chatter stays quiet.
// Its decoders log some refused data as fatal (the JPEG decoder's "No JPEG
// data found in image", once per damaged frame), so only a panic, which
// FFmpeg's abort follows, still reaches the terminal.
void setUpLibraries() {
    // The static initializer runs once, even when several threads arrive together, so the
    // process-wide FFmpeg settings are made a single time.
    static const bool once = [] {
        av_log_set_level(AV_LOG_PANIC);
        av_max_alloc(kLargestBlock);
        return true;
    }();
    (void)once;
}

// FFmpeg names these byte formats in memory order: a little-endian 32-bit pixel with blue in its
// low byte is BGRA, and the 24-bit one is BGR24.
AVPixelFormat pixelFormatOf(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Rgb32: return AV_PIX_FMT_BGRA;
    case PixelLayout::Rgb565: return AV_PIX_FMT_RGB565LE;
    case PixelLayout::Rgb555: return AV_PIX_FMT_RGB555LE;
    case PixelLayout::Rgb24: return AV_PIX_FMT_BGR24;
    }
    return AV_PIX_FMT_NONE;
}

// Reads one sample as 16 bits, whatever the decoder's format. Planar sound has a plane per
// channel; packed sound interleaves them, so index 3, channel 1 of 16-bit stereo starts at byte (3
// * 2 + 1) * 2 = 14. extended_data is used because it also covers frames with more planes than
// data can hold.
int16_t sampleAt(const AVFrame* frame, int channels, int index, int channel) {
    auto format = AVSampleFormat(frame->format);
    bool planar = av_sample_fmt_is_planar(format) != 0;
    int bytes = av_get_bytes_per_sample(format);
    const uint8_t* p = planar ? frame->extended_data[channel] + size_t(index) * bytes
                              : frame->extended_data[0] + (size_t(index) * channels + channel) * bytes;
    // Values outside -1.0 to 1.0 are limited first, as they would otherwise wrap in the 16-bit
    // cast; 1.0 becomes 32767 and -1.0 becomes -32767.
    auto clampFloat = [](double v) { return int16_t(std::lrint(std::clamp(v, -1.0, 1.0) * 32767.0)); };
    switch (av_get_packed_sample_fmt(format)) {
    // Unsigned 8-bit sound is silent at 128, so 0 maps to -32768 and 255 to 32512.
    case AV_SAMPLE_FMT_U8: return int16_t((int(*p) - 128) * 256);
    case AV_SAMPLE_FMT_S16: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case AV_SAMPLE_FMT_S32: {
        int32_t v;
        std::memcpy(&v, p, 4);
        // Keeps the upper 16 bits, which hold the most significant part of the sample.
        return int16_t(v >> 16);
    }
    case AV_SAMPLE_FMT_S64: {
        int64_t v;
        std::memcpy(&v, p, 8);
        return int16_t(v >> 48);
    }
    case AV_SAMPLE_FMT_FLT: {
        float v;
        std::memcpy(&v, p, 4);
        return clampFloat(v);
    }
    case AV_SAMPLE_FMT_DBL: {
        double v;
        std::memcpy(&v, p, 8);
        return clampFloat(v);
    }
    // A format not handled above comes out as silence.
    default: return 0;
    }
}

} // namespace

// Owns the FFmpeg objects of one open file. The stream pointer is borrowed from the format context
// and is not freed separately.
struct MediaReader::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    int outputChannels = 2;
    // Start time of the container, subtracted from timestamps so that playback begins near zero.
    REFERENCE_TIME origin = 0;
    REFERENCE_TIME frameDuration = 0;
    REFERENCE_TIME time = 0;
    // Set once the decoder has been told that no more packets will come.
    bool draining = false;
    std::vector<uint8_t> scratch;  // converted rows, padded

    // These calls accept null, so a state left half built by a failed Open is released the same
    // way as a complete one.
    ~State() {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

MediaReader::MediaReader() = default;
// Defined here because destroying the unique_ptr needs the complete State.
MediaReader::~MediaReader() = default;

// Replaces any earlier state, releasing the file it held. A false result can leave a partly built
// state, so frames may be read only after true.
bool MediaReader::Open(const std::string& path, int streamIndex, int outputChannels) {
    setUpLibraries();
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.outputChannels = outputChannels;
    if (avformat_open_input(&s.format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(s.format, nullptr) < 0) return false;
    if (streamIndex < 0 || unsigned(streamIndex) >= s.format->nb_streams) return false;
    // Lets the demuxer skip data of the other streams; Next still checks the index of each packet.
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        if (int(i) != streamIndex) s.format->streams[i]->discard = AVDISCARD_ALL;
    s.stream = s.format->streams[streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(s.stream->codecpar->codec_id);
    if (!decoder) return false;
    s.codec = avcodec_alloc_context3(decoder);
    if (!s.codec || avcodec_parameters_to_context(s.codec, s.stream->codecpar) < 0) return false;
    s.codec->thread_count = 1;
    s.codec->pkt_timebase = s.stream->time_base;
    if (avcodec_open2(s.codec, decoder, nullptr) < 0) return false;
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.frame) return false;
    if (s.format->start_time != AV_NOPTS_VALUE)
        s.origin = av_rescale_q(s.format->start_time, AVRational{1, AV_TIME_BASE}, kReferenceTimeBase);
    // The average rate is preferred, with r_frame_rate as the fallback. The inverse is the length
    // of one frame: 25 frames per second give 400000 units. Without a usable rate the duration
    // stays 0.
    AVRational rate = s.stream->avg_frame_rate.num > 0 ? s.stream->avg_frame_rate : s.stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) s.frameDuration = av_rescale_q(1, av_inv_q(rate), kReferenceTimeBase);
    return true;
}

// Asks the decoder for a frame and feeds it packets until one comes out, since a decoder may need
// several packets first. False means that no further frame is available.
bool MediaReader::Next() {
    if (!state_ || !state_->codec) return false;
    State& s = *state_;
    for (;;) {
        int r = avcodec_receive_frame(s.codec, s.frame);
        if (r == 0) break;
        // Before the end of the file, any other error leads to feeding more data, so a damaged
        // frame is passed over. Once draining, nothing is left to feed, so any error ends the
        // stream.
        if (r == AVERROR_EOF || s.draining) return false;
        // Feed the next packet of our stream; a packet the decoder refuses is skipped.
        for (;;) {
            if (av_read_frame(s.format, s.packet) < 0) {
                // A null packet starts draining: frames the decoder still holds back come out in
                // the following receive calls.
                avcodec_send_packet(s.codec, nullptr);
                s.draining = true;
                break;
            }
            bool ours = s.packet->stream_index == s.stream->index;
            // The -1 stands for a packet of another stream, which makes the loop read on just as a
            // refused packet does.
            int sent = ours ? avcodec_send_packet(s.codec, s.packet) : -1;
            // The packet is reused, so its data must be released before the next read, whether or
            // not the decoder took it.
            av_packet_unref(s.packet);
            if (sent == 0) break;
        }
    }
    int64_t pts = s.frame->best_effort_timestamp;
    REFERENCE_TIME previous = s.time;
    if (pts != AV_NOPTS_VALUE) {
        // With a time base of 1/90000, a timestamp of 129600 is 14400000 units; an origin of
        // 14000000 leaves 400000. Timestamps before the origin are held at 0.
        s.time = std::max<REFERENCE_TIME>(0, av_rescale_q(pts, s.stream->time_base, kReferenceTimeBase) - s.origin);
    } else if (s.codec->codec_type == AVMEDIA_TYPE_AUDIO && s.codec->sample_rate > 0) {
        s.time = previous + REFERENCE_TIME(s.frame->nb_samples) * 10000000 / s.codec->sample_rate;
    } else {
        s.time = previous + s.frameDuration;
    }
    return true;
}

REFERENCE_TIME MediaReader::FrameTime() const {
    return state_ ? state_->time : 0;
}

int MediaReader::FrameWidth() const {
    return state_ && state_->frame ? state_->frame->width : 0;
}

int MediaReader::FrameHeight() const {
    return state_ && state_->frame ? state_->frame->height : 0;
}

// Needs a frame from a successful Next. Row 0 is the top of the picture and goes to firstRow; a
// negative stride fills a bottom-up picture when firstRow points at its last row in memory.
bool MediaReader::ConvertVideo(PixelLayout layout, BYTE* firstRow, int stride) {
    State& s = *state_;
    AVFrame* f = s.frame;
    if (f->width <= 0 || f->height <= 0 || f->format < 0) return false;
    // Reuses the converter while size and formats stay the same and replaces it when they change,
    // so a stream may change its frame size midway.
    s.sws = sws_getCachedContext(s.sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                 pixelFormatOf(layout), SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.sws) return false;
    // The converters write whole blocks of pixels, past the end of a row
    // whose width is not a multiple of the block (a 24-pixel row took 32): the
    // frame goes into rows of our own with room to spare, and each row is
    // copied whole into the caller's picture, which holds no more than it.
    const int bytesPerPixel = layout == PixelLayout::Rgb32 ? 4 : layout == PixelLayout::Rgb24 ? 3 : 2;
    const size_t rowBytes = size_t(f->width) * size_t(bytesPerPixel);
    // Four bytes per pixel are reserved for every layout. A 24-pixel row is padded to 64 pixels,
    // or 256 bytes, while only 72 of them are copied out for Rgb24.
    const int scratchStride = FFALIGN(f->width, kConversionBlock) * 4;
    s.scratch.resize(size_t(scratchStride) * size_t(f->height) + kConversionBlock * 4);
    uint8_t* planes[4] = {s.scratch.data(), nullptr, nullptr, nullptr};
    int strides[4] = {scratchStride, 0, 0, 0};
    // The caller's picture is still untouched here, so a failed conversion leaves it as it was.
    if (sws_scale(s.sws, f->data, f->linesize, 0, f->height, planes, strides) != f->height) return false;
    for (int y = 0; y < f->height; ++y)
        std::memcpy(firstRow + ptrdiff_t(y) * stride, s.scratch.data() + size_t(y) * size_t(scratchStride), rowBytes);
    return true;
}

int MediaReader::AudioFrames() const {
    return state_ && state_->frame ? state_->frame->nb_samples : 0;
}

// Writes AudioFrames() times the output channel count in samples, interleaved, so out must have
// room for that many. Needs a frame from a successful Next.
void MediaReader::ConvertAudio(int16_t* out) const {
    const AVFrame* f = state_->frame;
    int in = f->ch_layout.nb_channels;
    int outChannels = state_->outputChannels;
    // Mono input is repeated in each output channel. Input channels beyond the output count are
    // dropped, not mixed in, and a frame without channels gives silence.
    for (int i = 0; i < f->nb_samples; ++i)
        for (int c = 0; c < outChannels; ++c) *out++ = in > 0 ? sampleAt(f, in, i, std::min(c, in - 1)) : 0;
}

HRESULT ProbeMediaFile(const std::string& path, FileInfo* info) {
    setUpLibraries();
    *info = FileInfo{};
    AVFormatContext* format = nullptr;
    // On failure FFmpeg frees the context itself, so the two early returns below have nothing to
    // close.
    int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (r == AVERROR(ENOENT)) return VFW_E_FILE_NOT_FOUND;
    if (r < 0) return VFW_E_UNKNOWN_FILE_TYPE;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return VFW_E_INVALID_FILE_FORMAT;
    }
    std::vector<StreamInfo> candidates;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVCodecParameters* p = format->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO && p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        StreamInfo stream;
        stream.index = int(i);
        stream.kind = p->codec_type == AVMEDIA_TYPE_VIDEO ? StreamKind::Video : StreamKind::Audio;
        // Sound is offered as mono or stereo: six channels become 2. A video stream, which has no
        // channels, gets 1.
        stream.channels = std::clamp(p->ch_layout.nb_channels, 1, 2);
        stream.sampleRate = p->sample_rate;
        candidates.push_back(stream);
    }
    // An unknown duration is a negative marker value in FFmpeg, so this test leaves the default in
    // place for it.
    if (format->duration > 0)
        info->duration = av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, kReferenceTimeBase);
    // The candidates carry all that is needed from here on; each reader below opens the file anew.
    avformat_close_input(&format);

    // A stream counts when its first frame decodes, with sizes in range.
    for (StreamInfo stream : candidates) {
        MediaReader reader;
        if (!reader.Open(path, stream.index, stream.channels) || !reader.Next()) continue;
        const MediaReader::State& s = *reader.state_;
        if (stream.kind == StreamKind::Video) {
            stream.width = reader.FrameWidth();
            stream.height = reader.FrameHeight();
            stream.frameDuration = s.frameDuration;
            if (stream.width <= 0 || stream.height <= 0 || stream.width > kMaxDimension ||
                stream.height > kMaxDimension)
                continue;
        } else {
            // The decoder's rate after a decoded frame replaces the one from the container's
            // header, as the two can differ.
            stream.sampleRate = s.codec->sample_rate;
            if (stream.sampleRate <= 0 || stream.sampleRate > kMaxSampleRate) continue;
        }
        info->streams.push_back(stream);
    }
    // A file that opens but has no decodable stream is reported as invalid, not as an unknown
    // type.
    return info->streams.empty() ? VFW_E_INVALID_FILE_FORMAT : S_OK;
}

} // namespace dshow
