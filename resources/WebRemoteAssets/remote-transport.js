// The page's end of the remote messages: connects through the native bridge, numbers its requests and
// hands every message of the screen to the listener.
(function () {
  "use strict";
  const native = window.screenRemoteNative;
  let nextRequest = 1;
  let listener = null;

  function send(message) {
    if (!native) return Promise.reject(new Error("No native bridge"));
    return native.send(Object.assign({ version: 1 }, message));
  }

  function request(type, fields) {
    const id = "r" + nextRequest++;
    return send(Object.assign({ id: id, type: type }, fields)).then(() => id);
  }

  function connect() {
    return send({ type: "connect" });
  }

  if (native) {
    native.onmessage = (text) => {
      let message;
      try {
        message = JSON.parse(text);
      } catch (error) {
        return;
      }
      if (listener) listener(message);
    };
  }

  window.screenRemote = {
    connect: connect,
    command: (action, fields) => request("command", Object.assign({ action: action }, fields || {})),
    playlist: (playlistId) => request("playlist", { playlistId: playlistId }),
    ping: () => request("ping", {}),
    onmessage: (callback) => { listener = callback; },
    stop: () => { listener = null; },
  };
})();
