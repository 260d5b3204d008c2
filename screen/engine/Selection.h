// The selection: the playlist chosen, its item on screen (position, id, record, media) and the child shown of
// that item. The fields stay on the application state, where the views and the control page read them; this
// part alone assigns them, so that an id and its record always change together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/Published.h"
#include "model/Media.h"
#include "model/Playlist.h"

namespace tarvello {

class Selection {
  public:
    template <class T>
    using Field = PublishedBy<Selection, T>;
    struct Fields {
        Field<std::optional<std::string>>& playlist;
        Field<std::optional<std::int64_t>>& index;
        Field<std::optional<std::int64_t>>& childIndex;
        Field<std::optional<std::string>>& itemId;
        Field<std::optional<std::string>>& childItemId;
        Field<std::optional<PlaylistItem>>& item;
        Field<std::optional<Media>>& media;
    };

    explicit Selection(Fields fields) : fields_(fields) {}
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    // A playlist is chosen (or none); no item of it is selected yet.
    void choosePlaylist(std::optional<std::string> playlistId) {
        fields_.playlist.set(std::move(playlistId));
        forgetItem();
    }
    // The item is forgotten so that the next selection starts it afresh; its position stays.
    void forgetItem() {
        fields_.item.set(std::nullopt);
        fields_.itemId.set(std::nullopt);
    }
    // Nothing of the chosen playlist is selected.
    void clear() {
        fields_.index.set(std::nullopt);
        clearChild();
        fields_.itemId.set(std::nullopt);
        fields_.item.set(std::nullopt);
        fields_.media.set(std::nullopt);
    }
    // `item`, at `index` of the chosen playlist (none: not listed there), becomes the selected item, shown
    // with `media` (none for a mix or a split).
    void show(std::optional<std::int64_t> index, const PlaylistItem& item, std::optional<Media> media) {
        fields_.index.set(index);
        fields_.itemId.set(item.id);
        fields_.item.set(item);
        fields_.media.set(std::move(media));
    }
    // The selected item's newer record, found at `index` of the playlist after a change of content.
    void refresh(const PlaylistItem& item, std::int64_t index) {
        fields_.item.set(item);
        fields_.index.set(index);
    }
    // The selected item is found at `index` of the playlist now.
    void moveTo(std::optional<std::int64_t> index) { fields_.index.set(index); }
    // The child of the selected item on screen.
    void showChild(std::int64_t index, std::string childId) {
        fields_.childIndex.set(index);
        fields_.childItemId.set(std::move(childId));
    }
    void clearChild() {
        fields_.childIndex.set(std::nullopt);
        fields_.childItemId.set(std::nullopt);
    }
    // A mix shows the child its driver track plays, with that child's media; none: no child plays.
    void showMixChild(std::optional<std::int64_t> index, const PlaylistItem* child,
                      std::optional<Media> media) {
        fields_.childIndex.set(child ? index : std::nullopt);
        fields_.childItemId.set(child ? std::optional(child->id) : std::nullopt);
        fields_.media.set(child ? std::move(media) : std::nullopt);
    }
    // The media shown for the selected item, when it changes without a new selection.
    void showMedia(std::optional<Media> media) { fields_.media.set(std::move(media)); }

  private:
    Fields fields_;
};

}  // namespace tarvello
