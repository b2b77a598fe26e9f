/*
 * Encodes painted pictures or PCM samples with FFmpeg and muxes them into a file with a single
 * stream. WriteVideo and WriteWav follow the same order: open the output, open an encoder, write
 * the header from that encoder's parameters, send frames through encode, drain with a null frame,
 * then write the trailer. Output and the smart pointers release what was opened on each early
 * return, so a failed call returns false but may leave a partial file behind.
 */
#include "mediawriter/MediaWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace media {

namespace {

// Failures show in the results; FFmpeg's warnings (the JPEG encoders' pixel
// formats) stay quiet.
void quietLogs() {
    // The level is global to the process, so it is only ever made quieter; a stricter level set
    // elsewhere stays.
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
}

// The output file and its one stream; closes whatever was opened.
struct Output {
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    bool headerWritten = false;

    // The I/O handle is reached through the format context, so it has to be closed before the
    // context is freed.
    ~Output() {
        if (!format) return;
        if (format->pb && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
        avformat_free_context(format);
    }

    bool Open(const std::string& path, const char* formatName) {
        // With a null formatName FFmpeg picks the container from the path's extension.
        if (avformat_alloc_output_context2(&format, nullptr, formatName, path.c_str()) < 0 || !format) return false;
        stream = avformat_new_stream(format, nullptr);
        return stream && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    }

    // Needs an encoder that is already open, since opening fills in parameters the header stores.
    // The time base set here is only a wish: the muxer may replace it while writing the header.
    bool Start(const AVCodecContext* codec) {
        if (avcodec_parameters_from_context(stream->codecpar, codec) < 0) return false;
        stream->time_base = codec->time_base;
        headerWritten = avformat_write_header(format, nullptr) >= 0;
        return headerWritten;
    }

    // FFmpeg allows a trailer only after a successful header, hence the flag.
    bool Finish() { return headerWritten && av_write_trailer(format) >= 0; }
};

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Sends a frame (null to drain) and writes every packet that comes out.
bool encode(AVCodecContext* codec, AVFrame* frame, Output& out) {
    if (avcodec_send_frame(codec, frame) < 0) return false;
    PacketPtr packet(av_packet_alloc());
    for (;;) {
        int r = avcodec_receive_packet(codec, packet.get());
        // EAGAIN means the encoder wants another frame before it gives a packet, EOF that it is
        // fully drained. Both end the call normally.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // Packets carry times in the encoder's units. With a stream base of 1/1000, time 3 at 25
        // frames a second becomes 120.
        av_packet_rescale_ts(packet.get(), codec->time_base, out.stream->time_base);
        packet->stream_index = out.stream->index;
        // The muxer takes over the packet's reference and leaves it blank, so the same packet
        // serves the next turn of the loop.
        if (av_interleaved_write_frame(out.format, packet.get()) < 0) return false;
    }
}

CodecPtr openVideoEncoder(const VideoSettings& settings, const VideoSegment& segment, const Output& out) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(settings.codec.c_str());
    if (!encoder || encoder->type != AVMEDIA_TYPE_VIDEO) return nullptr;
    CodecPtr codec(avcodec_alloc_context3(encoder));
    if (!codec) return nullptr;
    codec->width = segment.width;
    codec->height = segment.height;
    codec->time_base = AVRational{1, settings.framesPerSecond};
    codec->framerate = AVRational{settings.framesPerSecond, 1};
    // The encoder's first listed format is used; WriteVideo converts the RGB picture to whatever
    // is chosen here.
    codec->pix_fmt = encoder->pix_fmts ? encoder->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    codec->gop_size = 12;
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    // With the QSCALE flag the quality is given in lambda units, so the quantiser has to be scaled
    // by FF_QP2LAMBDA.
    codec->global_quality = FF_QP2LAMBDA * settings.quantiser;
    // Some containers keep the codec's headers once, at the front of the file. The encoder must
    // know this before it is opened.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0) return nullptr;
    return codec;
}

} // namespace

FramePainter SolidFrames(std::function<Rgb(int frame)> colourOf) {
    // The function is captured by value, so the painter may outlive the caller's copy. It is asked
    // once a frame, not once a pixel.
    return [colourOf](int frame, uint8_t* rgb, int stride, int width, int height) {
        Rgb c = colourOf(frame);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = rgb + size_t(y) * size_t(stride) + size_t(x) * 3;
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
    };
}

bool WriteVideo(const std::string& path, const VideoSettings& settings, const FramePainter& paint) {
    if (settings.segments.empty() || settings.framesPerSecond <= 0) return false;
    quietLogs();
    Output out;
    if (!out.Open(path, nullptr)) return false;
    // Runs on across segments, for both the timestamps and the painter's frame number: after a
    // first segment of 10 frames the second starts at 10.
    int64_t pts = 0;
    for (size_t s = 0; s < settings.segments.size(); ++s) {
        const VideoSegment& segment = settings.segments[s];
        if (segment.width <= 0 || segment.height <= 0 || segment.frames < 0) return false;
        CodecPtr codec = openVideoEncoder(settings, segment, out);
        // One stream has one header, so only the first segment's encoder starts the output; later
        // ones just add packets.
        if (!codec || (s == 0 && !out.Start(codec.get()))) return false;
        FramePtr frame(av_frame_alloc());
        frame->format = codec->pix_fmt;
        frame->width = segment.width;
        frame->height = segment.height;
        if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
        SwsContext* sws = sws_getContext(segment.width, segment.height, AV_PIX_FMT_RGB24, segment.width,
                                         segment.height, codec->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                                         nullptr, nullptr);
        if (!sws) return false;
        std::vector<uint8_t> rgb(size_t(segment.width) * 3 * size_t(segment.height));
        // Errors in the loop go through this flag rather than a return, because sws has no owner
        // to free it.
        bool ok = true;
        for (int i = 0; ok && i < segment.frames; ++i) {
            paint(int(pts), rgb.data(), segment.width * 3, segment.width, segment.height);
            const uint8_t* planes[1] = {rgb.data()};
            int strides[1] = {segment.width * 3};
            // The encoder may still hold a reference to the last picture's buffer; this gives the
            // frame its own copy before it is painted over.
            ok = av_frame_make_writable(frame.get()) >= 0;
            if (ok) sws_scale(sws, planes, strides, 0, segment.height, frame->data, frame->linesize);
            frame->pts = pts++;
            ok = ok && encode(codec.get(), frame.get(), out);
        }
        sws_freeContext(sws);
        // Each encoder is drained before it is destroyed, otherwise the packets it still holds
        // would be lost.
        if (!ok || !encode(codec.get(), nullptr, out)) return false;
    }
    return out.Finish();
}

bool WriteWav(const std::string& path, int sampleRate, int channels, const std::vector<int16_t>& samples) {
    // Samples must fill whole frames: 3 samples for 2 channels are refused. An empty list passes.
    if (sampleRate <= 0 || channels <= 0 || samples.size() % size_t(channels) != 0) return false;
    quietLogs();
    Output out;
    if (!out.Open(path, "wav")) return false;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!encoder) return false;
    CodecPtr codec(avcodec_alloc_context3(encoder));
    codec->sample_fmt = AV_SAMPLE_FMT_S16;
    codec->sample_rate = sampleRate;
    av_channel_layout_default(&codec->ch_layout, channels);
    // One tick is one sample frame, so a chunk's timestamp is simply the index of its first frame.
    codec->time_base = AVRational{1, sampleRate};
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0 || !out.Start(codec.get())) return false;
    const int total = int(samples.size() / size_t(channels));
    const int chunk = 1024;
    FramePtr frame(av_frame_alloc());
    for (int first = 0; first < total; first += chunk) {
        int count = std::min(chunk, total - first);
        // Drops the previous buffer, which the encoder may still refer to, and resets the fields;
        // that is why they are set again for each chunk.
        av_frame_unref(frame.get());
        frame->format = AV_SAMPLE_FMT_S16;
        frame->nb_samples = count;
        frame->sample_rate = sampleRate;
        if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0) return false;
        if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
        std::memcpy(frame->data[0], samples.data() + size_t(first) * size_t(channels),
                    size_t(count) * size_t(channels) * sizeof(int16_t));
        frame->pts = first;
        if (!encode(codec.get(), frame.get(), out)) return false;
    }
    return encode(codec.get(), nullptr, out) && out.Finish();
}

std::vector<int16_t> Tone(int sampleRate, int channels, double seconds, double frequency, int amplitude) {
    // Rounded to the nearest frame: 0.25 seconds at 11025 Hz is 2756.25, so 2756 frames.
    size_t frames = size_t(std::lround(seconds * sampleRate));
    std::vector<int16_t> samples(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        auto v = int16_t(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / sampleRate)));
        for (int c = 0; c < channels; ++c) samples[i * size_t(channels) + size_t(c)] = v;
    }
    return samples;
}

} // namespace media
