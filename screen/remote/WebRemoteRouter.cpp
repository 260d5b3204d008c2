/*
 * Routes a request by the path of its target alone; the method, headers and body are not looked
 * at. Page assets are tried first, then readiness, then the thumbnail route.
 */
#include "remote/WebRemoteRouter.h"

#include "engine/AppState.h"
#include "remote/WebRemotePaths.h"
#include "remote/WebRemoteReadiness.h"
#include "remote/WebRemoteThumbnails.h"

namespace tarvello {

WebRemoteResponse handleWebRemoteRequest(const AppState& state, const WebRemotePage& page, const Files& files,
                                         const WebRemoteRequest& request) {
    const std::string path = webRemoteRequestPath(request.target).value_or("");
    if (std::optional<WebRemoteResponse> asset = page.responseForPath(path))
        return *asset;
    if (!isWebRemoteReady(state))
        return WebRemoteResponse::error(409, "Screen is not activated");
    std::optional<std::string> itemId = webRemotePathParameter(path, webRemoteThumbnailRoutePrefix, "");
    // A path outside the thumbnail prefix gets the same 404 as an item without a thumbnail, so the
    // answer does not tell the two apart.
    if (!itemId)
        return WebRemoteResponse::error(404, "Thumbnail not found");
    return webRemoteThumbnailResponse(state, files, *itemId);
}

}  // namespace tarvello
