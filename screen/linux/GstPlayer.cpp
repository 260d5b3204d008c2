#include "linux/GstPlayer.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/Guard.h"
#include "base/Log.h"
#include "base/Url.h"
#include "linux/GstBusWarnings.h"
#include "linux/GstGdkGl.h"
#include "linux/GstGlFrame.h"

namespace tarvello {
namespace {

// playbin's GstPlayFlags (the enum lives in a plugin, not in a header).
constexpr guint kFlagVideo = 1u << 0;
constexpr guint kFlagAudio = 1u << 1;
constexpr guint kFlagText = 1u << 2;
constexpr guint kFlagSoftVolume = 1u << 4;

// How often the position is looked at for boundary times when no video frame reports it (audio-only).
constexpr double kPollInterval = 0.02;

// A frame is on screen until the next one, so a boundary before the next frame's time is reached with
// it. Longer frames (a slide show) leave their boundaries to the position poll rather than fire them
// long before their time.
constexpr double kMaxFrameLookahead = 0.1;
// Media times pass through nanoseconds and 1/600 s steps: closer than this is the same time.
constexpr double kTimeTolerance = 1e-6;
// Checked positions may lag the frame lookahead a little; further back, time really went back without a
// seek (a live stream starting over).
constexpr double kBackwardJump = 0.25;

// Each frame thread of libav's decoders holds frames of its own, about 20 MB at 1080p, and by default
// there is one per core. Two decode 1080p in time and keep a handover, when two items decode at once,
// small.
constexpr int kDecoderThreads = 2;

// A broken file can warn on every frame; the console hears the first few of each item.
constexpr int kWarningsShownPerItem = 10;

std::atomic<std::uint64_t> lastItemSerial{0};

std::optional<double> toSeconds(gint64 nanoseconds) {
    if (nanoseconds < 0)
        return std::nullopt;
    return static_cast<double>(nanoseconds) / GST_SECOND;
}

gint64 toNanoseconds(double seconds) {
    return static_cast<gint64>(std::llround(std::max(0.0, seconds) * GST_SECOND));
}

// The desktop's audio output, or a null sink that still plays in real time when there is no device.
GstElement* makeAudioSink(const std::string& choice) {
    if (choice != "fake") {
        if (GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr)) {
            bool usable = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
            if (usable) {
                // autoaudiosink settles for an unsynchronised fakesink when it finds no device.
                GstIterator* children = gst_bin_iterate_elements(GST_BIN(sink));
                GValue child = G_VALUE_INIT;
                while (gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
                    auto* element = GST_ELEMENT(g_value_get_object(&child));
                    GstElementFactory* factory = gst_element_get_factory(element);
                    if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "fakesink") == 0)
                        usable = false;
                    g_value_reset(&child);
                }
                g_value_unset(&child);
                gst_iterator_free(children);
            }
            gst_element_set_state(sink, GST_STATE_NULL);
            if (usable)
                return sink;
            gst_object_unref(sink);
        }
    }
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (sink)
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

// playbin's "element-setup": every element it makes, also inside its bins, before it starts.
void limitDecoderThreads(GstElement*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && g_str_has_prefix(GST_OBJECT_NAME(factory), "avdec_") &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
        g_object_set(element, "max-threads", kDecoderThreads, nullptr);
}

std::string errorText(GError* error) {
    return error && error->message ? error->message : "unknown error";
}

// The video branch of the pipeline: colour conversion on the CPU into BGRx, or uploaded and converted by
// GL into RGBA textures.
constexpr const char* kMemoryVideoSink = "videoconvert n-threads=2 ! appsink name=frames";
constexpr const char* kMemoryFrameCaps = "video/x-raw,format=BGRx";
constexpr const char* kGlVideoSink = "glupload ! glcolorconvert ! appsink name=frames";
constexpr const char* kGlFrameCaps = "video/x-raw(memory:GLMemory),format=RGBA,texture-target=2D";

}  // namespace

std::optional<std::string> checkPlayerAddress(const std::string& url, const std::filesystem::path& mediaRoot,
                                              std::string& error) {
    const auto scheme = urlScheme(url);
    if (scheme == "http" || scheme == "https")
        return url;
    if (scheme != "file") {
        error = "unsupported address scheme: " + scheme.value_or("none");
        return std::nullopt;
    }
    GError* gerror = nullptr;
    gchar* path = g_filename_from_uri(url.c_str(), nullptr, &gerror);
    if (!path) {
        error = "malformed file address: " + errorText(gerror);
        g_clear_error(&gerror);
        return std::nullopt;
    }
    std::error_code code;
    auto file = std::filesystem::weakly_canonical(path, code);
    g_free(path);
    auto root =
        mediaRoot.empty() ? std::filesystem::path() : std::filesystem::weakly_canonical(mediaRoot, code);
    auto relative = root.empty() ? std::filesystem::path() : file.lexically_relative(root);
    if (code || relative.empty() || *relative.begin() == ".." || relative == ".") {
        error = "file outside the media cache: " + file.filename().string();
        return std::nullopt;
    }
    gchar* canonical = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!canonical) {
        error = "malformed file address";
        return std::nullopt;
    }
    std::string result = canonical;
    g_free(canonical);
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Frames: appsink callbacks on the streaming thread fill the store; the main loop hears of each frame.

class GstFrameStore {
  public:
    GstFrameStore(MainLoop& loop, std::weak_ptr<GstPlayer> owner, std::shared_ptr<const GstGdkGl> gl)
        : loop_(loop), owner_(std::move(owner)), gl_(std::move(gl)) {}

    // A new item: its frames are held back until it is ready (so a seek made before ready shows first).
    void reset(std::uint64_t serial) {
        // Let go outside the lock: releasing a GL frame waits for GStreamer's GL thread.
        std::optional<GstShownFrame> latest;
        std::shared_ptr<GstSample> held;
        std::lock_guard lock(mutex_);
        currentSerial_ = serial;
        openSerial_ = 0;
        latest = std::exchange(latest_, std::nullopt);
        held = std::move(held_);
    }
    // The item is ready: the prerolled frame held back so far (after the seek made before ready, if
    // any) becomes its first picture.
    void open(std::uint64_t serial) {
        std::shared_ptr<GstSample> held;
        {
            std::lock_guard lock(mutex_);
            if (serial != currentSerial_)
                return;
            openSerial_ = serial;
            held = std::move(held_);
        }
        if (held)
            take(held.get(), false);
    }
    std::optional<GstShownFrame> latest() const {
        std::lock_guard lock(mutex_);
        return latest_;
    }
    void setTap(std::function<void(double, bool)> tap) {
        std::lock_guard lock(mutex_);
        tap_ = std::move(tap);
    }

    void take(GstSample* sample, bool rendered) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstCaps* caps = gst_sample_get_caps(sample);
        GstVideoInfo info;
        if (!buffer || !caps || !gst_video_info_from_caps(&info, caps))
            return;
        GstShownFrame shown;
        VideoFrame& frame = shown.frame;
        if (gl_) {
            shown.texture = GstGlFrame::make(sample, gl_);
            if (!shown.texture)
                return;
            frame.format = VideoFrame::Format::rgba;
            frame.width = shown.texture->width();
            frame.height = shown.texture->height();
        } else if (!mapPixels(sample, info, frame)) {
            return;
        }
        const GstSegment* segment = gst_sample_get_segment(sample);
        guint64 streamTime =
            segment ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer))
                    : GST_BUFFER_PTS(buffer);
        frame.pts = streamTime == GST_CLOCK_TIME_NONE ? 0.0 : static_cast<double>(streamTime) / GST_SECOND;
        double frameDuration = 0;
        if (GST_BUFFER_DURATION_IS_VALID(buffer))
            frameDuration = static_cast<double>(GST_BUFFER_DURATION(buffer)) / GST_SECOND;
        else if (GST_VIDEO_INFO_FPS_N(&info) > 0)
            frameDuration = static_cast<double>(GST_VIDEO_INFO_FPS_D(&info)) / GST_VIDEO_INFO_FPS_N(&info);

        std::uint64_t serial;
        double pts;
        std::function<void(double, bool)> tap;
        std::optional<GstShownFrame> previous;  // let go outside the lock
        {
            std::lock_guard lock(mutex_);
            if (openSerial_ == 0 || openSerial_ != currentSerial_) {
                // appsink hands out a preroll only once: keep the latest for when the item opens.
                if (!rendered)
                    held_ = std::shared_ptr<GstSample>(gst_sample_ref(sample), gst_sample_unref);
                return;
            }
            serial = currentSerial_;
            frame.itemSerial = serial;
            frame.sequence = ++sequence_;
            pts = frame.pts;
            previous = std::exchange(latest_, std::move(shown));
            tap = tap_;
        }
        if (tap)
            tap(pts, rendered);
        loop_.post([owner = owner_, serial, pts, frameDuration] {
            auto player = owner.lock();
            if (player && player->itemSerial_ == serial)
                player->frameArrived(pts, frameDuration);
        });
    }

    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer data) {
        if (GstSample* sample = gst_app_sink_pull_preroll(sink)) {
            static_cast<GstFrameStore*>(data)->take(sample, false);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }
    static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
        if (GstSample* pulled = gst_app_sink_pull_sample(sink)) {
            // The sink hands out one sample object that it fills again for every frame; a frame kept past
            // this call (on screen, as a texture) would keep the sink from taking the stream's format again
            // after a flush. The frame gets a sample of its own around the same buffer.
            GstSample* own = gst_sample_new(gst_sample_get_buffer(pulled), gst_sample_get_caps(pulled),
                                            gst_sample_get_segment(pulled), nullptr);
            gst_sample_unref(pulled);
            static_cast<GstFrameStore*>(data)->take(own, true);
            gst_sample_unref(own);
        }
        return GST_FLOW_OK;
    }

  private:
    // The frame's BGRx pixels, lent from the mapped buffer (no copy).
    static bool mapPixels(GstSample* sample, const GstVideoInfo& info, VideoFrame& frame) {
        struct Mapped {
            GstSample* sample = nullptr;
            GstMapInfo map{};
            ~Mapped() {
                gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
                gst_sample_unref(sample);
            }
        };
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        auto mapped = std::make_shared<Mapped>();
        if (!gst_buffer_map(buffer, &mapped->map, GST_MAP_READ))
            return false;
        mapped->sample = gst_sample_ref(sample);

        frame.format = VideoFrame::Format::bgrx;
        frame.width = GST_VIDEO_INFO_WIDTH(&info);
        frame.height = GST_VIDEO_INFO_HEIGHT(&info);
        frame.stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        std::size_t offset = GST_VIDEO_INFO_PLANE_OFFSET(&info, 0);
        if (GstVideoMeta* meta = gst_buffer_get_video_meta(buffer)) {
            frame.stride = meta->stride[0];
            offset = meta->offset[0];
        }
        if (offset + static_cast<std::size_t>(frame.stride) * frame.height > mapped->map.size)
            return false;
        frame.pixels = std::shared_ptr<const std::uint8_t>(mapped, mapped->map.data + offset);
        return true;
    }

    MainLoop& loop_;
    std::weak_ptr<GstPlayer> owner_;
    const std::shared_ptr<const GstGdkGl> gl_;
    mutable std::mutex mutex_;
    std::uint64_t currentSerial_ = 0;
    std::uint64_t openSerial_ = 0;
    std::uint64_t sequence_ = 0;
    std::optional<GstShownFrame> latest_;
    std::shared_ptr<GstSample> held_;
    std::function<void(double, bool)> tap_;
};

// Bus messages are taken on the thread that posts them and handed to the main loop with the item serial.
struct GstPlayer::BusContext {
    MainLoop* loop;
    std::weak_ptr<GstPlayer> owner;
    GstElement* pipeline;
    std::uint64_t generation;            // of the pipeline: messages of one given up are dropped
    std::shared_ptr<const GstGdkGl> gl;  // answers the GL elements' questions for GTK's GL
    std::atomic<std::uint64_t> serial{0};

    // Every message is dropped here, and a dropped message is ours to release: it holds its sender, and
    // through it the whole pipeline.
    static GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data) {
        std::shared_ptr<GstMessage> held(message, gst_message_unref);
        auto* context = static_cast<BusContext*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_NEED_CONTEXT:
                // Asked on the element's own thread, which waits for the answer.
                if (context->gl)
                    context->gl->answer(message);
                return GST_BUS_DROP;
            case GST_MESSAGE_STATE_CHANGED:
                if (GST_MESSAGE_SRC(message) != GST_OBJECT(context->pipeline))
                    return GST_BUS_DROP;
                break;
            case GST_MESSAGE_ERROR:
            case GST_MESSAGE_WARNING:
            case GST_MESSAGE_EOS:
            case GST_MESSAGE_ASYNC_DONE:
            case GST_MESSAGE_BUFFERING:
            case GST_MESSAGE_DURATION_CHANGED:
            case GST_MESSAGE_CLOCK_LOST:
                break;
            default:
                return GST_BUS_DROP;
        }
        context->loop->post([owner = context->owner, serial = context->serial.load(),
                             generation = context->generation, held] {
            auto player = owner.lock();
            if (player && player->itemSerial_ == serial && player->pipelineGeneration_ == generation)
                player->handleMessage(held.get());
        });
        return GST_BUS_DROP;
    }
};

// ---------------------------------------------------------------------------------------------------------
// GstPlayer

GstPlayer::GstPlayer(MainLoop& loop, GstPlayerOptions options, std::uint64_t id,
                     std::shared_ptr<GstVideoGl> videoGl)
    : loop_(loop),
      options_(std::move(options)),
      id_(id),
      name_("player-" + std::to_string(id)),
      videoGl_(std::move(videoGl)) {}

GstPlayer::~GstPlayer() {
    pollTimer_.cancel();
    destroyPipeline();
}

void GstPlayer::destroyPipeline() {
    if (!pipeline_)
        return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(std::exchange(pipeline_, nullptr));
    appsink_ = nullptr;
    bus_.reset();
    // After the pipeline: its streaming threads fed the store.
    frames_.reset();
    gl_.reset();
}

template <class F>
void GstPlayer::postToSelf(F work) {
    loop_.post(guarded(weak_from_this(), [work = std::move(work)](GstPlayer& self) mutable { work(self); }));
}

void GstPlayer::buildPipeline(std::shared_ptr<const GstGdkGl> gl) {
    ++pipelineGeneration_;
    gl_ = std::move(gl);
    frames_ = std::make_shared<GstFrameStore>(loop_, weak_from_this(), gl_);
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    GError* error = nullptr;
    GstElement* videoSink =
        gst_parse_bin_from_description(gl_ ? kGlVideoSink : kMemoryVideoSink, TRUE, &error);
    g_clear_error(&error);
    GstElement* rotation = gst_element_factory_make("videoflip", nullptr);
    GstElement* audioSink = makeAudioSink(options_.audioSink);
    if (!pipeline_ || !videoSink || !rotation || !audioSink) {
        for (GstElement* element : {pipeline_, videoSink, rotation, audioSink}) {
            if (element)
                gst_object_unref(element);
        }
        pipeline_ = nullptr;
        gl_.reset();
        status_ = PlayerStatus::failed;
        postToSelf([](GstPlayer& self) { self.statusObservers_.emit(PlayerStatus::failed); });
        return;
    }
    gst_object_ref_sink(pipeline_);
    g_signal_connect(pipeline_, "element-setup", G_CALLBACK(&limitDecoderThreads), nullptr);
    // Rotation tags of the file turn the picture upright.
    gst_util_set_object_arg(G_OBJECT(rotation), "video-direction", "auto");

    if (gl_)
        gl_->provideTo(videoSink);
    appsink_ = gst_bin_get_by_name(GST_BIN(videoSink), "frames");
    GstCaps* caps = gst_caps_from_string(gl_ ? kGlFrameCaps : kMemoryFrameCaps);
    g_object_set(appsink_, "caps", caps, "sync", TRUE, "max-buffers", 2u, "drop", TRUE, "enable-last-sample",
                 FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = &GstFrameStore::onPreroll;
    callbacks.new_sample = &GstFrameStore::onSample;
    // The store outlives the pipeline: the player tears the pipeline down before it drops the store.
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink_), &callbacks, frames_.get(), nullptr);
    if (frameTap_)
        frames_->setTap(frameTap_);
    gst_object_unref(appsink_);  // the bin keeps it

    g_object_set(pipeline_, "video-sink", videoSink, "video-filter", rotation, "audio-sink", audioSink,
                 "volume", static_cast<double>(volume_), "mute", muted_ ? TRUE : FALSE, nullptr);

    bus_ = std::make_shared<BusContext>();
    bus_->loop = &loop_;
    bus_->owner = weak_from_this();
    bus_->pipeline = pipeline_;
    bus_->generation = pipelineGeneration_;
    bus_->gl = gl_;
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, &BusContext::onMessage, bus_.get(), nullptr);
    gst_object_unref(bus);
}

void GstPlayer::replaceCurrentItem(std::optional<PlayerItem> item) {
    finishSeeks(false);
    pendingSeek_.reset();
    seekInFlight_ = initialSeek_ = false;
    ++seekGeneration_;
    if (pipeline_)
        gst_element_set_state(pipeline_, GST_STATE_NULL);

    item_ = std::move(item);
    itemSerial_ = item_ ? ++lastItemSerial : 0;
    glFailure_.reset();
    if (bus_)
        bus_->serial = itemSerial_;
    if (frames_)
        frames_->reset(itemSerial_);
    ended_ = failedAfterReady_ = pipelinePlaying_ = buffering_ = live_ = seekable_ = false;
    captionsUri_.clear();
    warningsShown_ = 0;
    bufferPercent_ = 100;
    pipelineRate_ = 1.0;
    error_.reset();
    lastPosition_ = 0;
    rearmBoundaries(0);
    setFirstFrame(false);
    postToSelf([](GstPlayer& self) { self.frameObservers_.emit(); });
    setDuration(std::nullopt);
    setItemStatus(PlayerStatus::unknown);
    if (!item_) {
        publishControl();
        updatePollTimer();
        return;
    }

    std::string error;
    auto uri = checkPlayerAddress(item_->url, options_.mediaRoot, error);
    std::optional<std::string> captionsUri;
    if (uri && item_->captionsPath) {
        gchar* captions = g_filename_to_uri(item_->captionsPath->c_str(), nullptr, nullptr);
        if (captions) {
            captionsUri = checkPlayerAddress(captions, options_.mediaRoot, error);
            g_free(captions);
        } else {
            error = "malformed captions path";
        }
        if (!captionsUri)
            uri.reset();
    }
    if (!uri) {
        failItem(error);
        return;
    }
    uri_ = *uri;
    captionsUri_ = captionsUri.value_or("");
    startItem();
}

void GstPlayer::startItem() {
    std::shared_ptr<const GstGdkGl> gl;
    if (options_.video != GstVideoPath::memory && videoGl_ && !glFailure_)
        gl = videoGl_->sharing();
    // A pipeline made for the other video path (GTK's GL has come, or GL was given up) is made again.
    if (pipeline_ && gl != gl_)
        destroyPipeline();
    if (!pipeline_)
        buildPipeline(std::move(gl));
    if (!pipeline_) {
        failItem("the media pipeline could not be created");
        return;
    }
    bus_->serial = itemSerial_;
    frames_->reset(itemSerial_);

    guint flags = kFlagVideo | kFlagSoftVolume;
    if (item_->withSound)
        flags |= kFlagAudio;
    if (!captionsUri_.empty())
        flags |= kFlagText;
    g_object_set(pipeline_, "uri", uri_.c_str(), "suburi",
                 captionsUri_.empty() ? nullptr : captionsUri_.c_str(), "flags", flags, nullptr);
    auto result = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    if (result == GST_STATE_CHANGE_NO_PREROLL) {
        live_ = true;
        postToSelf([serial = itemSerial_](GstPlayer& self) {
            if (self.itemSerial_ == serial && self.itemStatus_ == PlayerStatus::unknown)
                self.becomeReady();
        });
    }
    publishControl();
}

void GstPlayer::failItem(std::string error) {
    error_ = std::move(error);
    if (pipeline_)
        gst_element_set_state(pipeline_, GST_STATE_NULL);
    finishSeeks(false);
    pendingSeek_.reset();
    setItemStatus(PlayerStatus::failed);
    publishControl();
    updatePollTimer();
}

void GstPlayer::handleMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            std::string text = errorText(error);
            g_clear_error(&error);
            if (retryInMemory(text))
                break;
            if (itemStatus_ != PlayerStatus::readyToPlay) {
                failItem(text);
            } else if (!failedAfterReady_) {
                failedAfterReady_ = true;
                error_ = text;
                lastPosition_ = currentTime();
                // The last frame stays in the store; the pipeline cannot go on after an error.
                gst_element_set_state(pipeline_, GST_STATE_NULL);
                finishSeeks(false);
                postEvent(PlayerEventKind::failedToPlayToEnd, text);
                publishControl();
                updatePollTimer();
            }
            break;
        }
        case GST_MESSAGE_WARNING:
            handleWarning(message);
            break;
        case GST_MESSAGE_EOS:
            if (!ended_ && itemStatus_ == PlayerStatus::readyToPlay) {
                lastPosition_ = duration_.value_or(queryPosition());
                ended_ = true;
                rate_ = 0;
                // Paused at the end: the last frame stays and nothing is posted again.
                gst_element_set_state(pipeline_, GST_STATE_PAUSED);
                postEvent(PlayerEventKind::playedToEnd);
                publishControl();
                updatePollTimer();
                // Last, once the end has taken effect: a boundary at the end may start the item again
                // (a loop seeks back and plays), which must not be undone here.
                checkBoundaries(lastPosition_);
            }
            break;
        case GST_MESSAGE_ASYNC_DONE:
            handleAsyncDone();
            break;
        case GST_MESSAGE_STATE_CHANGED: {
            GstState oldState, newState;
            gst_message_parse_state_changed(message, &oldState, &newState, nullptr);
            pipelinePlaying_ = newState == GST_STATE_PLAYING;
            publishControl();
            updatePollTimer();
            break;
        }
        case GST_MESSAGE_BUFFERING: {
            if (live_)
                break;
            gst_message_parse_buffering(message, &bufferPercent_);
            bool wasBuffering = buffering_;
            buffering_ = bufferPercent_ < 100;
            if (buffering_ && !wasBuffering && itemStatus_ == PlayerStatus::readyToPlay && rate_ > 0 &&
                !ended_) {
                postEvent(PlayerEventKind::stalled);
            }
            if (buffering_ != wasBuffering)
                applyState();
            publishControl();
            break;
        }
        case GST_MESSAGE_DURATION_CHANGED:
            if (itemStatus_ == PlayerStatus::readyToPlay && seekable_ && !live_) {
                gint64 length = -1;
                if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length))
                    setDuration(toSeconds(length));
            }
            break;
        case GST_MESSAGE_CLOCK_LOST:
            if (pipelinePlaying_) {
                gst_element_set_state(pipeline_, GST_STATE_PAUSED);
                gst_element_set_state(pipeline_, GST_STATE_PLAYING);
            }
            break;
        default:
            break;
    }
}

bool GstPlayer::retryInMemory(const std::string& error) {
    if (!gl_ || itemStatus_ != PlayerStatus::unknown)
        return false;
    // GL may fail in its own elements, or make the decoders refuse their output: either way the item
    // shows whether it plays without GL.
    consoleLine(name_ + ": the item failed on GL textures (" + error + "), trying again in memory");
    glFailure_ = error;
    destroyPipeline();
    // A seek asked for before ready is asked of the new pipeline.
    if (initialSeek_) {
        initialSeek_ = false;
        pendingSeek_ = lastPosition_;
    }
    live_ = false;
    startItem();
    return true;
}

void GstPlayer::handleWarning(GstMessage* message) {
    auto warning = describeWarning(message);
    if (warningsShown_ < kWarningsShownPerItem) {
        consoleLine(name_ + " warning from " + warning.source + ": " + warning.text);
        if (++warningsShown_ == kWarningsShownPerItem)
            consoleLine(name_ + ": further warnings of this item are not shown");
    }
    if (item_ && item_->captionsPath && comesFromCaptions(message, captionsUri_)) {
        // Captions that cannot be read or drawn fail the composition, not the item: it plays on as the
        // plain media (playbin has already left the captions out).
        consoleLine("Error creating player item composition: " + warning.text);
        item_->captionsPath.reset();
        captionsUri_.clear();
    }
}

void GstPlayer::handleAsyncDone() {
    if (itemStatus_ == PlayerStatus::unknown) {
        if (initialSeek_) {
            // The seek asked for before ready has landed: only now may the item show a frame.
            initialSeek_ = false;
            finishSeeks(true);
            becomeReady();
            return;
        }
        if (pendingSeek_) {
            auto target = *pendingSeek_;
            pendingSeek_.reset();
            GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
            gboolean seekable = FALSE;
            if (gst_element_query(pipeline_, query))
                gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
            gst_query_unref(query);
            if (seekable &&
                gst_element_seek(pipeline_, 1.0, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 GST_SEEK_TYPE_SET, toNanoseconds(target), GST_SEEK_TYPE_NONE, -1)) {
                initialSeek_ = true;
                lastPosition_ = target;
                return;
            }
            finishSeeks(false);
        }
        becomeReady();
        return;
    }
    if (seekInFlight_) {
        seekInFlight_ = false;
        finishSeeks(true);
        postEvent(PlayerEventKind::timeJumped);
        applyState();
        publishControl();
    }
}

void GstPlayer::becomeReady() {
    if (glFailure_ && videoGl_) {
        // The item plays in memory where it failed on GL: GL is at fault.
        videoGl_->disable(*glFailure_);
    }
    gint64 length = -1;
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    if (gst_element_query(pipeline_, query))
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    gst_query_unref(query);
    seekable_ = seekable && !live_;
    MediaDuration duration;
    if (seekable_ && gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length))
        duration = toSeconds(length);
    setDuration(duration);
    setItemStatus(PlayerStatus::readyToPlay);
    rearmBoundaries(lastPosition_);

    // Frames flow to the surfaces from now on; the prerolled one is the item's first picture.
    frames_->open(itemSerial_);
    applyState();
    publishControl();
    updatePollTimer();
}

void GstPlayer::frameArrived(double pts, double frameDuration) {
    setFirstFrame(true);
    frameObservers_.emit();
    if (timeControlStatus() != TimeControlStatus::playing)
        return;
    // The boundaries before the next frame's time are reached with this frame: the next one would
    // already be past them.
    double lookahead = std::min(frameDuration, kMaxFrameLookahead);
    checkBoundaries(pts + (lookahead > kTimeTolerance ? lookahead - kTimeTolerance : kTimeTolerance));
}

void GstPlayer::rearmBoundaries(double position) {
    for (auto& [id, boundary] : boundaries_)
        boundary.passed = boundary.time <= position;
    lastChecked_ = position;
}

void GstPlayer::checkBoundaries(double through) {
    if (seekInFlight_ || initialSeek_)
        return;
    if (through < lastChecked_ - kBackwardJump) {
        rearmBoundaries(through);
        return;
    }
    lastChecked_ = std::max(lastChecked_, through);
    std::vector<std::pair<double, std::uint64_t>> crossed;
    for (auto& [id, boundary] : boundaries_) {
        if (!boundary.passed && boundary.time <= through) {
            boundary.passed = true;
            crossed.emplace_back(boundary.time, id);
        }
    }
    std::sort(crossed.begin(), crossed.end());
    // A boundary may seek or replace the item; the later ones then were not reached.
    const auto serial = itemSerial_;
    const auto generation = seekGeneration_;
    std::weak_ptr<GstPlayer> weak = weak_from_this();
    for (const auto& [time, id] : crossed) {
        auto self = weak.lock();
        if (!self || itemSerial_ != serial || seekGeneration_ != generation)
            return;
        auto found = boundaries_.find(id);
        if (found == boundaries_.end())
            continue;
        auto fire = found->second.fire;
        self.reset();
        (*fire)();
    }
}

void GstPlayer::applyState() {
    if (!pipeline_ || itemStatus_ != PlayerStatus::readyToPlay || failedAfterReady_)
        return;
    bool play = rate_ > 0 && !ended_ && !buffering_;
    if (play && rate_ != pipelineRate_ && seekable_) {
        double position = currentTime();
        if (gst_element_seek(pipeline_, rate_, GST_FORMAT_TIME,
                             static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                             GST_SEEK_TYPE_SET, toNanoseconds(position), GST_SEEK_TYPE_NONE, -1)) {
            pipelineRate_ = rate_;
        }
    }
    gst_element_set_state(pipeline_, play ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

void GstPlayer::updatePollTimer() {
    bool wanted = timeControlStatus() == TimeControlStatus::playing && !boundaries_.empty();
    if (!wanted) {
        pollTimer_.cancel();
        return;
    }
    if (pollTimer_)
        return;
    pollTimer_ = loop_.scheduleTimer(kPollInterval, true, guarded(weak_from_this(), [](GstPlayer& self) {
                                         self.checkBoundaries(self.queryPosition());
                                     }));
}

// --- observation ---

TimeControlStatus GstPlayer::timeControlStatus() const {
    if (rate_ <= 0)
        return TimeControlStatus::paused;
    bool playing = itemStatus_ == PlayerStatus::readyToPlay && pipelinePlaying_ && !buffering_ && !ended_ &&
                   !failedAfterReady_ && !seekInFlight_;
    return playing ? TimeControlStatus::playing : TimeControlStatus::waitingToPlay;
}

std::optional<std::string> GstPlayer::waitingReason() const {
    if (timeControlStatus() != TimeControlStatus::waitingToPlay)
        return std::nullopt;
    if (!item_)
        return "noItemToPlay";
    if (buffering_)
        return "toMinimizeStalls";
    return "evaluatingBufferingRate";
}

PlayerObservation GstPlayer::observeStatus(std::function<void(PlayerStatus)> observer) {
    observer(status_);
    return statusObservers_.subscribe(std::move(observer));
}

PlayerObservation GstPlayer::observeItemStatus(std::function<void(PlayerStatus)> observer) {
    observer(itemStatus_);
    return itemStatusObservers_.subscribe(std::move(observer));
}

PlayerObservation GstPlayer::observeDuration(std::function<void(MediaDuration)> observer) {
    observer(duration_);
    return durationObservers_.subscribe(std::move(observer));
}

PlayerObservation GstPlayer::observeTimeControlStatus(std::function<void(TimeControlStatus)> observer) {
    observer(timeControlStatus());
    return controlObservers_.subscribe(std::move(observer));
}

PlayerObservation GstPlayer::observeEvents(std::function<void(const PlayerEvent&)> observer) {
    return eventObservers_.subscribe(std::move(observer));
}

PlayerObservation GstPlayer::observeFirstFrame(std::function<void(bool)> observer) {
    observer(firstFrame_);
    return firstFrameObservers_.subscribe(std::move(observer));
}

PlayerObservation GstPlayer::observeFrames(std::function<void()> observer) {
    return frameObservers_.subscribe(std::move(observer));
}

void GstPlayer::setItemStatus(PlayerStatus status) {
    if (status == itemStatus_)
        return;
    itemStatus_ = status;
    postToSelf([status](GstPlayer& self) { self.itemStatusObservers_.emit(status); });
}

void GstPlayer::setDuration(MediaDuration duration) {
    if (duration == duration_)
        return;
    duration_ = duration;
    postToSelf([duration](GstPlayer& self) { self.durationObservers_.emit(duration); });
}

void GstPlayer::setFirstFrame(bool ready) {
    if (ready == firstFrame_)
        return;
    firstFrame_ = ready;
    postToSelf([ready](GstPlayer& self) { self.firstFrameObservers_.emit(ready); });
}

void GstPlayer::publishControl() {
    auto control = timeControlStatus();
    if (control == lastControl_)
        return;
    lastControl_ = control;
    postToSelf([control](GstPlayer& self) { self.controlObservers_.emit(control); });
}

void GstPlayer::postEvent(PlayerEventKind kind, std::string error) {
    PlayerEvent event{kind, itemSerial_, std::move(error)};
    postToSelf([event](GstPlayer& self) {
        if (self.itemSerial_ == event.itemSerial)
            self.eventObservers_.emit(event);
    });
}

// --- transport ---

void GstPlayer::play() {
    playImmediately(1.0);
}

void GstPlayer::playImmediately(double rate) {
    // An ended item stays at its end: no rewind and no second end notification.
    if (ended_)
        return;
    rate_ = std::max(0.0, rate);
    applyState();
    publishControl();
    updatePollTimer();
}

void GstPlayer::pause() {
    rate_ = 0;
    applyState();
    publishControl();
    updatePollTimer();
}

void GstPlayer::preroll(double, std::function<void(bool)> completion) {
    if (!completion)
        return;
    // Ready means prerolled: the first frame sits in the sink and a start shows it at once.
    bool ready = itemStatus_ == PlayerStatus::readyToPlay && !failedAfterReady_;
    postToSelf([completion, ready, serial = itemSerial_, generation = seekGeneration_](GstPlayer& self) {
        completion(ready && serial == self.itemSerial_ && generation == self.seekGeneration_);
    });
}

void GstPlayer::finishSeeks(bool finished) {
    auto completions = std::exchange(seekCompletions_, {});
    for (auto& completion : completions) {
        postToSelf([completion, finished](GstPlayer&) { completion(finished); });
    }
}

void GstPlayer::seek(double seconds, std::function<void(bool)> completion) {
    if (!completion)
        completion = [](bool) {};
    if (!item_ || itemStatus_ == PlayerStatus::failed || failedAfterReady_ ||
        (itemStatus_ == PlayerStatus::readyToPlay && !seekable_)) {
        postToSelf([completion](GstPlayer&) { completion(false); });
        return;
    }
    finishSeeks(false);  // overtaken
    seekCompletions_.push_back(std::move(completion));
    ++seekGeneration_;
    if (itemStatus_ != PlayerStatus::readyToPlay) {
        pendingSeek_ = seconds;
        lastPosition_ = seconds;
        return;
    }
    startSeek(seconds);
}

void GstPlayer::startSeek(double seconds) {
    if (duration_)
        seconds = std::clamp(seconds, 0.0, *duration_);
    ended_ = false;
    lastPosition_ = seconds;
    rearmBoundaries(seconds);
    bool sent = gst_element_seek(pipeline_, pipelineRate_, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 GST_SEEK_TYPE_SET, toNanoseconds(seconds), GST_SEEK_TYPE_NONE, -1);
    seekInFlight_ = sent;
    if (!sent)
        finishSeeks(false);
    publishControl();
}

double GstPlayer::queryPosition() const {
    gint64 position = -1;
    if (pipeline_ && gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) && position >= 0) {
        return static_cast<double>(position) / GST_SECOND;
    }
    return lastPosition_;
}

double GstPlayer::currentTime() const {
    if (!item_)
        return 0;
    if (ended_ || failedAfterReady_ || itemStatus_ != PlayerStatus::readyToPlay || seekInFlight_)
        return lastPosition_;
    auto position = queryPosition();
    const_cast<GstPlayer*>(this)->lastPosition_ = position;
    return position;
}

PlayerObservation GstPlayer::addBoundaryTimeObserver(double seconds, std::function<void()> fire) {
    auto id = ++lastBoundaryId_;
    // Only a crossing from now on fires it.
    bool passed = item_ && seconds <= currentTime();
    boundaries_[id] = Boundary{seconds, std::make_shared<std::function<void()>>(std::move(fire)), passed};
    updatePollTimer();
    return PlayerObservation(guarded(weak_from_this(), [id](GstPlayer& self) {
        self.boundaries_.erase(id);
        self.updatePollTimer();
    }));
}

// --- sound ---

void GstPlayer::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (pipeline_)
        g_object_set(pipeline_, "volume", static_cast<double>(volume_), nullptr);
}

void GstPlayer::setMuted(bool muted) {
    muted_ = muted;
    if (pipeline_)
        g_object_set(pipeline_, "mute", muted ? TRUE : FALSE, nullptr);
}

void GstPlayer::setFrameTap(std::function<void(double, bool)> tap) {
    frameTap_ = std::move(tap);
    if (frames_)
        frames_->setTap(frameTap_);
}

std::optional<VideoFrame> GstPlayer::latestFrame() const {
    auto shown = latestShownFrame();
    return shown ? std::optional<VideoFrame>(shown->frame) : std::nullopt;
}

std::optional<GstShownFrame> GstPlayer::latestShownFrame() const {
    if (!frames_ || !firstFrame_)
        return std::nullopt;
    return frames_->latest();
}

// ---------------------------------------------------------------------------------------------------------
// GstVideoSurface

std::optional<PlayerObservation> GstVideoSurface::observeFirstFrameOf(Player& player,
                                                                      std::function<void(bool)> observer) {
    auto* gst = dynamic_cast<GstPlayer*>(&player);
    if (!gst)
        return std::nullopt;
    return gst->observeFirstFrame(std::move(observer));
}

std::optional<VideoFrame> GstVideoSurface::latestFrame() const {
    auto gst = std::dynamic_pointer_cast<GstPlayer>(player());
    return gst ? gst->latestFrame() : std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// GstPlayerFactory

GstPlayerFactory::GstPlayerFactory(MainLoop& loop, GstPlayerOptions options)
    : loop_(loop),
      options_(std::move(options)),
      videoGl_(std::make_shared<GstVideoGl>(options_.video == GstVideoPath::glEvenInSoftware)) {
    static const bool initialised = gst_init_check(nullptr, nullptr, nullptr);
    (void)initialised;
}

std::shared_ptr<Player> GstPlayerFactory::makePlayer(std::optional<PlayerItem> item) {
    static std::atomic<std::uint64_t> lastId{0};
    auto player = std::make_shared<GstPlayer>(loop_, options_, ++lastId, videoGl_);
    if (item)
        player->replaceCurrentItem(std::move(item));
    return player;
}

std::shared_ptr<VideoSurface> GstPlayerFactory::makeVideoSurface() {
    static std::atomic<std::uint64_t> lastId{0};
    return std::make_shared<GstVideoSurface>(loop_, ++lastId);
}

}  // namespace tarvello
