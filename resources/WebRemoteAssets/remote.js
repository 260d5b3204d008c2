// The control page: the screen's name and status, the playlists, the items of the open playlist, what plays
// now and next, and the operator's controls (buttons, the direction pad and their keys). Everything the
// screen sends is put into the page as text, never as markup.
(function () {
  "use strict";
  const remote = window.screenRemote;
  const byId = (id) => document.getElementById(id);
  const statusNames = { standby: "Standby", home: "Home", playlist: "Playlist", playing: "Playing", paused: "Paused" };
  const keyActions = {
    ArrowUp: "up", ArrowDown: "down", ArrowLeft: "left", ArrowRight: "right", Enter: "select",
    Escape: "back", Backspace: "back", " ": "playPause", PageUp: "previous", PageDown: "next",
    MediaPlayPause: "playPause", MediaTrackNext: "next", MediaTrackPrevious: "previous",
  };

  let state = null;
  let openPlaylistId = null;
  let openItems = null;  // the open playlist's items when it is not the screen's selected playlist
  let shownPlaylistId = null;  // whose items `openItems` are
  let itemsRequest = 0;
  let bannerTimer = null;

  const deepLink = /^\/playlist\/([^/]+)$/.exec(window.location.pathname);
  if (deepLink) {
    try {
      openPlaylistId = decodeURIComponent(deepLink[1]);
    } catch (error) {
      openPlaylistId = null;
    }
  }

  // Only the page's own addresses: the screen's paths, never another origin.
  function ownPath(path) {
    return typeof path === "string" && path.startsWith("/") && !path.startsWith("//") ? path : null;
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function clock(seconds) {
    if (typeof seconds !== "number" || !isFinite(seconds) || seconds < 0) return "";
    const whole = Math.floor(seconds);
    const hours = Math.floor(whole / 3600);
    const minutes = Math.floor((whole % 3600) / 60);
    const rest = String(whole % 60).padStart(2, "0");
    return hours > 0 ? hours + ":" + String(minutes).padStart(2, "0") + ":" + rest : minutes + ":" + rest;
  }

  function kindName(kind) {
    return typeof kind === "string" && kind !== "unknown" ? kind.charAt(0).toUpperCase() + kind.slice(1) : "";
  }

  function itemDetail(item) {
    if (item.mix) return "Mix · " + item.mix.slideCount + " slides";
    return [kindName(item.kind), clock(item.durationSeconds)].filter((part) => part).join(" · ");
  }

  function thumbnail(item) {
    const path = ownPath(item && item.thumbnailPath);
    const image = element("img", "thumbnail");
    image.alt = "";
    image.loading = "lazy";
    if (path) image.src = path;
    else image.classList.add("blank");
    return image;
  }

  function showBanner(text) {
    byId("banner-text").textContent = text;
    byId("banner").hidden = false;
    clearTimeout(bannerTimer);
    bannerTimer = setTimeout(hideBanner, 6000);
  }

  function hideBanner() {
    clearTimeout(bannerTimer);
    byId("banner").hidden = true;
  }

  function send(action, fields) {
    return remote.command(action, fields).catch((error) => showBanner(error.message));
  }

  function isRunning(playlistId) {
    return state && state.activePlaylistId === playlistId && (state.status === "playing" || state.status === "paused");
  }

  function itemsOfOpenPlaylist() {
    if (!state || !openPlaylistId) return null;
    if (openPlaylistId === state.selectedPlaylistId && Array.isArray(state.items)) return state.items;
    return openItems;
  }

  function requestOpenItems() {
    if (!state || !openPlaylistId || openPlaylistId === state.selectedPlaylistId) {
      openItems = null;
      return;
    }
    const ticket = ++itemsRequest;
    remote.playlist(openPlaylistId).then((items) => {
      if (ticket !== itemsRequest) return;
      openItems = Array.isArray(items) ? items : [];
      renderItems();
    }, (error) => {
      if (ticket !== itemsRequest) return;
      openItems = [];
      renderItems();
      showBanner(error.message);
    });
  }

  function openPlaylist(playlistId) {
    openPlaylistId = playlistId;
    shownPlaylistId = playlistId;
    openItems = null;
    renderPlaylists();
    renderItems();
    requestOpenItems();
  }

  function renderHeader() {
    byId("screen-name").textContent = state.screenName || "";
    const status = byId("status");
    status.dataset.status = state.status || "standby";
    status.textContent = statusNames[state.status] || "";
  }

  function renderNow() {
    const current = state.current;
    const image = byId("current-thumbnail");
    const path = ownPath(current && current.thumbnailPath);
    image.hidden = !path;
    if (path && image.getAttribute("src") !== path) image.src = path;
    byId("current-name").textContent = current ? current.name : "Nothing is playing";
    byId("current-detail").textContent = current ? itemDetail(current) : "";
    byId("next-label").textContent = state.nextLabel ? "Next: " + state.nextLabel : "";
    renderProgress(state.progress);
  }

  function renderProgress(progress) {
    const bar = byId("progress");
    const total = progress && progress.totalSeconds > 0 ? progress.totalSeconds : 0;
    bar.max = total || 1;
    bar.value = total ? Math.min(progress.elapsedSeconds, total) : 0;
    byId("elapsed").textContent = clock(progress ? progress.elapsedSeconds : 0);
    byId("total").textContent = clock(total);
  }

  function renderPlaylists() {
    const list = byId("playlists");
    const playlists = state && Array.isArray(state.playlists) ? state.playlists : [];
    list.replaceChildren();
    for (const playlist of playlists) {
      const row = element("li", "row");
      const button = element("button", "row-button");
      button.type = "button";
      button.dataset.playlistId = playlist.id;
      button.append(element("span", "name", playlist.name),
                    element("span", "count", playlist.itemCount + (playlist.itemCount === 1 ? " item" : " items")));
      if (isRunning(playlist.id)) button.append(element("span", "badge", "On screen"));
      button.classList.toggle("open", playlist.id === openPlaylistId);
      button.classList.toggle("active", playlist.id === state.activePlaylistId);
      button.addEventListener("click", () => openPlaylist(playlist.id));
      row.append(button);
      list.append(row);
    }
    byId("playlists-empty").hidden = playlists.length > 0;
  }

  function renderItems() {
    const list = byId("items");
    const items = itemsOfOpenPlaylist();
    const playlist = state && state.playlists ? state.playlists.find((p) => p.id === openPlaylistId) : null;
    byId("items-title").textContent = playlist ? playlist.name : "Items";
    list.replaceChildren();
    const running = isRunning(openPlaylistId);
    const currentId = state && state.current ? state.current.id : null;
    for (const item of items || []) {
      const row = element("li", "row");
      const button = element("button", "row-button item");
      button.type = "button";
      button.dataset.itemId = item.id;
      const text = element("span", "item-text");
      text.append(element("span", "name", item.name), element("span", "detail", itemDetail(item)));
      button.append(thumbnail(item), text);
      button.classList.toggle("active", running && item.id === currentId);
      button.classList.toggle("focused", state && item.id === state.focusedItemId);
      button.addEventListener("click", () => {
        if (isRunning(openPlaylistId)) send("jump", { itemId: item.id });
        else send("startPlaylist", { playlistId: openPlaylistId, itemId: item.id });
      });
      row.append(button);
      list.append(row);
    }
    const empty = byId("items-empty");
    empty.hidden = Boolean(items && items.length);
    empty.textContent = !openPlaylistId ? "Choose a playlist to see its items."
                      : items ? "This playlist has no items." : "Loading…";
  }

  function render() {
    if (!state) return;
    // A playlist that is gone closes; with none open, the screen's playlist opens.
    const ids = Array.isArray(state.playlists) ? state.playlists.map((p) => p.id) : [];
    if (openPlaylistId && ids.length && !ids.includes(openPlaylistId)) openPlaylistId = null;
    if (!openPlaylistId) openPlaylistId = state.selectedPlaylistId || state.activePlaylistId || null;
    if (openPlaylistId !== shownPlaylistId) openItems = null;
    shownPlaylistId = openPlaylistId;
    renderHeader();
    renderNow();
    renderPlaylists();
    renderItems();
  }

  remote.on("state", (data) => {
    const first = state === null;
    const before = openPlaylistId;
    state = data && typeof data === "object" ? data : {};
    render();
    if (first || openPlaylistId !== before) requestOpenItems();
  });
  remote.on("progress", (data) => {
    if (!state || !data) return;
    state.progress = data.progress;
    renderProgress(state.progress);
  });
  remote.on("catalog", () => requestOpenItems());
  remote.on("error", (error) => showBanner(error.message));
  remote.on("connection", (connected) => {
    const indicator = byId("connection");
    indicator.dataset.connected = String(connected);
    indicator.textContent = connected ? "Connected" : "Connecting…";
  });

  for (const button of document.querySelectorAll("button[data-action]"))
    button.addEventListener("click", () => send(button.dataset.action));
  byId("banner-close").addEventListener("click", hideBanner);

  document.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const action = keyActions[event.key];
    if (!action) return;
    // Enter and Space on a focused button press that button.
    if ((event.key === "Enter" || event.key === " ") && event.target instanceof HTMLButtonElement) return;
    event.preventDefault();
    send(action);
  });

  remote.start();
})();
