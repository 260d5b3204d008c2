// Which item supplies the picture of the current selection.
#include "state/AppState.h"

namespace tarvello {

std::optional<PlaylistItem> AppState::currentVisualItem() const {
    const auto& selected = selectedItem.get();
    if (selected && selected->itemType == PlaylistItemType::mix) {
        if (!mixVisualIndex || *mixVisualIndex < 0 ||
            *mixVisualIndex >= static_cast<std::int64_t>(mixVisualItemIds.size()))
            return std::nullopt;
        auto found = mixItemsById.find(mixVisualItemIds[static_cast<std::size_t>(*mixVisualIndex)]);
        if (found == mixItemsById.end())
            return std::nullopt;
        return found->second;
    }
    return itemForSelectedChildId();
}

}  // namespace tarvello
