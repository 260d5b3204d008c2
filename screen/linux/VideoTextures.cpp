/*
 * Turns the players' latest frames into textures and caches them by player id. Showing a set of
 * players builds a new map, moving over the entries that still match and observing frames for the
 * rest. Asking for a texture compares the player's latest frame with the cached one and converts
 * it only when it differs.
 */
#include "linux/VideoTextures.h"

#include "linux/GstGlFrame.h"
#include "linux/GstPlayer.h"

namespace tarvello {

GObjectRef<GdkTexture> textureOfFrame(const VideoFrame& frame) {
    // Each pixel takes four bytes, so a frame 1920 wide needs a stride of at least 7680.
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 4)
        return {};
    // The bytes keep the frame (and with it the decoder's buffer) alive while GTK uses the texture.
    auto* holder = new std::shared_ptr<const std::uint8_t>(frame.pixels);
    GBytes* bytes = g_bytes_new_with_free_func(
        frame.pixels.get(), static_cast<gsize>(frame.stride) * static_cast<gsize>(frame.height),
        [](gpointer data) { delete static_cast<std::shared_ptr<const std::uint8_t>*>(data); }, holder);
    // The padding byte of BGRx is written as opaque by the converter.
    const GdkMemoryFormat format =
        frame.format == VideoFrame::Format::rgba ? GDK_MEMORY_R8G8B8A8 : GDK_MEMORY_B8G8R8A8_PREMULTIPLIED;
    GdkTexture* texture =
        gdk_memory_texture_new(frame.width, frame.height, format, bytes, static_cast<gsize>(frame.stride));
    g_bytes_unref(bytes);
    return GObjectRef<GdkTexture>::adopt(texture);
}

void VideoTextures::showPlayers(const std::set<std::shared_ptr<Player>>& players) {
    std::map<std::uint64_t, Entry> kept;
    for (const auto& player : players) {
        auto* gst = dynamic_cast<GstPlayer*>(player.get());
        if (!gst)
            continue;
        auto found = entries_.find(player->id());
        // An id alone is not enough: if the entry's player has ended, the lock gives null and the
        // new player gets an entry of its own.
        if (found != entries_.end() && found->second.player.lock() == player) {
            kept.emplace(player->id(), std::move(found->second));
            continue;
        }
        Entry entry;
        entry.player = player;
        entry.frames = gst->observeFrames([redraw = redraw_] { redraw(); });
        kept.emplace(player->id(), std::move(entry));
    }
    // Entries not moved over are destroyed here, with their observations and textures.
    entries_ = std::move(kept);
}

GdkTexture* VideoTextures::texture(const Player& player) {
    auto found = entries_.find(player.id());
    if (found == entries_.end())
        return nullptr;
    Entry& entry = found->second;
    const auto* gst = dynamic_cast<const GstPlayer*>(&player);
    auto shown = gst ? gst->latestShownFrame() : std::nullopt;
    if (!shown) {
        entry.texture = {};
        entry.sequence = 0;
        return nullptr;
    }
    const VideoFrame& frame = shown->frame;
    // The item serial is compared too, so an equal sequence number from another item still counts
    // as new.
    if (!entry.texture || frame.sequence != entry.sequence || frame.itemSerial != entry.itemSerial) {
        if (shown->texture)
            entry.texture = textureOfGlFrame(shown->texture);
        else if (auto uploaded = uploads_ ? uploads_->upload(frame) : GObjectRef<GdkTexture>{})
            entry.texture = std::move(uploaded);
        else
            entry.texture = textureOfFrame(frame);
        entry.sequence = frame.sequence;
        entry.itemSerial = frame.itemSerial;
    }
    // Borrowed: the entry keeps the reference, until a newer frame or showPlayers replaces it.
    return entry.texture.get();
}

}  // namespace tarvello
