// The page's end of the remote messages. Connects through the native bridge before anything else, numbers
// its requests and matches the screen's answers to them (a request that gets no answer in time fails),
// connects again after about three seconds without a message or when the screen says the page is not
// connected, and tells the page when the screen's catalog has changed.
(function () {
  "use strict";

  const requestTimeoutMs = 10000;
  const silenceMs = 3000;
  const notConnected = "Remote is not connected";

  const native = window.screenRemoteNative;
  const listeners = { state: [], progress: [], catalog: [], connection: [], error: [] };
  const pending = new Map();
  let nextRequest = 1;
  let connected = false;
  let connecting = null;
  let stopped = false;
  let lastHeard = 0;
  let catalogRevision = null;
  let watchdog = null;

  class RemoteError extends Error {
    constructor(status, text) {
      super(text);
      this.status = status;
    }
  }

  function emit(kind, value) {
    for (const listener of listeners[kind]) {
      try {
        listener(value);
      } catch (error) {
        console.error(error);
      }
    }
  }

  function setConnected(value) {
    if (connected === value) return;
    connected = value;
    emit("connection", value);
  }

  function errorText(error) {
    return String((error && error.message) || error);
  }

  function post(message) {
    if (!native) return Promise.reject(new Error("No native bridge"));
    return native.send(Object.assign({ version: 1 }, message));
  }

  function connect() {
    if (stopped) return Promise.resolve(false);
    if (connecting) return connecting;
    connecting = post({ type: "connect" })
      .then(() => {
        lastHeard = Date.now();
        setConnected(true);
        return true;
      }, () => {
        setConnected(false);
        return false;
      })
      .finally(() => { connecting = null; });
    return connecting;
  }

  function settle(id, outcome) {
    const request = pending.get(id);
    if (!request) return;
    pending.delete(id);
    clearTimeout(request.timer);
    outcome(request);
  }

  // Resolves with the answer's data; fails with a RemoteError carrying the screen's status and text.
  function request(type, fields) {
    if (stopped) return Promise.reject(new RemoteError(0, "The remote has stopped"));
    const id = "r" + nextRequest++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        settle(id, (request) => request.reject(new RemoteError(0, "The screen did not answer")));
      }, requestTimeoutMs);
      pending.set(id, { resolve, reject, timer });
      const send = () => post(Object.assign({ id: id, type: type }, fields));
      const connectAndSend = () => connect().then((ok) => (ok ? send() : Promise.reject(new Error(notConnected))));
      // A screen that has dropped the page says so: connect again and send once more.
      (connected ? send() : connectAndSend())
        .catch((error) => {
          if (errorText(error) !== notConnected) throw error;
          setConnected(false);
          return connectAndSend();
        })
        .catch((error) => settle(id, (request) => request.reject(new RemoteError(0, errorText(error)))));
    });
  }

  function receive(text) {
    if (stopped) return;
    let message;
    try {
      message = JSON.parse(text);
    } catch (error) {
      return;
    }
    if (!message || message.version !== 1) return;
    lastHeard = Date.now();
    setConnected(true);
    const data = message.data;
    switch (message.type) {
      case "state": {
        const revision = data && typeof data === "object" ? data.catalogRevision : null;
        const changed = catalogRevision !== null && revision !== catalogRevision;
        catalogRevision = revision;
        emit("state", data);
        if (changed) emit("catalog", revision);
        break;
      }
      case "progress":
        emit("progress", data);
        break;
      case "pong":
      case "result":
        settle(message.id, (request) => {
          const status = message.status === undefined ? 200 : message.status;
          if (status === 200) request.resolve(data);
          else request.reject(new RemoteError(status, (data && data.error) || "Request refused"));
        });
        break;
      case "error":
        emit("error", new RemoteError(message.status || 400, (data && data.error) || "Invalid remote message"));
        break;
      default:
        break;
    }
  }

  function start() {
    if (!native || watchdog !== null || stopped) return;
    native.onmessage = receive;
    watchdog = setInterval(() => {
      if (!stopped && !connecting && Date.now() - lastHeard > silenceMs) {
        setConnected(false);
        connect();
      }
    }, 1000);
    connect();
  }

  function stop() {
    stopped = true;
    if (watchdog !== null) clearInterval(watchdog);
    watchdog = null;
    if (native && native.onmessage === receive) native.onmessage = null;
    for (const id of Array.from(pending.keys()))
      settle(id, (request) => request.reject(new RemoteError(0, "The remote has stopped")));
    setConnected(false);
  }

  window.screenRemote = {
    start: start,
    stop: stop,
    isConnected: () => connected,
    command: (action, fields) => request("command", Object.assign({ action: action }, fields || {})),
    playlist: (playlistId) => request("playlist", { playlistId: playlistId }),
    ping: () => request("ping", {}),
    on: (kind, listener) => {
      if (listeners[kind]) listeners[kind].push(listener);
    },
  };
})();
