// Which item supplies the picture of the current selection.
#include "engine/AppStateParts.h"

namespace tarvello {

std::optional<PlaylistItem> AppState::currentVisualItem() const {
    const auto& selected = selectedItem.get();
    if (selected && selected->itemType == PlaylistItemType::mix)
        return mix_.current(MixTrack::visual);
    return itemForSelectedChildId();
}

}  // namespace tarvello
