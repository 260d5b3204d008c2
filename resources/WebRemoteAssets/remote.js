// The control page: shows the screen's state and sends the operator's commands.
(function () {
  "use strict";
  const remote = window.screenRemote;
  const byId = (id) => document.getElementById(id);
  let state = null;
  let lastHeard = 0;

  function itemRow(item, active, focused) {
    const row = document.createElement("li");
    if (item.thumbnailPath) {
      const image = document.createElement("img");
      image.src = item.thumbnailPath;
      image.alt = "";
      row.appendChild(image);
    }
    row.appendChild(document.createTextNode(item.name));
    row.classList.toggle("active", active);
    row.classList.toggle("focused", focused);
    return row;
  }

  function render() {
    if (!state) return;
    byId("screen-name").textContent = state.screenName;
    byId("status").textContent = state.status;
    byId("current").textContent = state.current ? state.current.name : "";
    byId("next-label").textContent = state.nextLabel ? "Next: " + state.nextLabel : "";
    renderProgress(state.progress);
    const playlists = byId("playlists");
    playlists.replaceChildren();
    for (const playlist of state.playlists) {
      const row = document.createElement("li");
      row.textContent = playlist.name + " (" + playlist.itemCount + ")";
      row.classList.toggle("active", playlist.id === state.activePlaylistId);
      row.classList.toggle("focused", playlist.id === state.selectedPlaylistId);
      playlists.appendChild(row);
    }
    const items = byId("items");
    items.replaceChildren();
    state.items.forEach((item, index) => {
      const row = itemRow(item, index === state.index, item.id === state.focusedItemId);
      row.addEventListener("click", () => {
        if (state.selectedPlaylistId)
          remote.command("startPlaylist", { playlistId: state.selectedPlaylistId, itemId: item.id });
      });
      items.appendChild(row);
    });
  }

  function renderProgress(progress) {
    const bar = byId("progress");
    bar.max = progress ? progress.totalSeconds : 1;
    bar.value = progress ? progress.elapsedSeconds : 0;
  }

  remote.onmessage((message) => {
    lastHeard = Date.now();
    if (message.type === "state") {
      state = message.data;
      render();
    } else if (message.type === "progress" && state) {
      state.progress = message.data.progress;
      renderProgress(state.progress);
    }
  });

  for (const button of document.querySelectorAll("button[data-action]"))
    button.addEventListener("click", () => remote.command(button.dataset.action));

  // A screen that stops sending heartbeats has dropped the connection: connect again.
  setInterval(() => {
    if (Date.now() - lastHeard > 5000) remote.connect().catch(() => {});
  }, 2000);
  remote.connect().catch(() => {});
})();
