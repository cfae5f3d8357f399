// The page's side of the bridge, run at document start with the run's key, the
// name of the host's message handler and the languages the page is to speak. It
// gives the page window.__BRENVIK__:
//   invoke(cmd, args) → Promise: a command call, completed by the host;
//   listen(name, handler): the host's events of that name, e.g. "uploadProgress";
//   language: { chosen, system }, the settings' language ("" for the system's) and the system's.
// The host completes calls through __brenvikComplete and sends events through
// __brenvikEvent; both ignore anything that does not carry the key. The page posts
// through WebKit's handler of that name, or on WebView2 through chrome.webview, whose
// messages reach the same handler.
(key, handlerName, language) => {
  const channel = window.webkit?.messageHandlers?.[handlerName] ?? window.chrome.webview;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  // What the host last told of the connection ({ port, problem }), sent at every change
  // and whenever a page loads; null until the first such event has arrived.
  let connection = null;

  // The connection's commands are answered here, as fresh as the host's last event;
  // until it has come, they make the round trip like every other command.
  const fromConnection = {
    get_connection_status: (state) => state.port,
    get_device_problem: (state) => state.problem,
  };

  const post = (message) => channel.postMessage(JSON.stringify({ key, ...message }));

  const invoke = (cmd, args) => {
    const name = String(cmd);
    if (connection !== null && Object.hasOwn(fromConnection, name)) {
      return Promise.resolve(fromConnection[name](connection));
    }
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      post({ id, cmd: name, args: args === undefined ? {} : args });
    });
  };

  const listen = (name, handler) => {
    if (!listeners.has(name)) listeners.set(name, []);
    listeners.get(name).push(handler);
  };

  const complete = (callKey, id, resolved, value) => {
    const call = callKey === key && pending.get(id);
    if (!call) return;
    pending.delete(id);
    (resolved ? call.resolve : call.reject)(value);
  };

  const deliver = (eventKey, name, value) => {
    if (eventKey !== key) return;
    if (name === "connection") connection = value;
    for (const handler of listeners.get(name) ?? []) {
      try {
        handler(value);
      } catch (error) {
        console.error(error);
      }
    }
  };

  Object.defineProperty(window, "__BRENVIK__", { value: Object.freeze({ invoke, listen, language }) });
  Object.defineProperty(window, "__brenvikComplete", { value: complete });
  Object.defineProperty(window, "__brenvikEvent", { value: deliver });
  // The host answers with the state it keeps for a page (the connection's).
  post({ ready: true });
}
