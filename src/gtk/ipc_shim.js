// The page's end of the bridge, injected at document start in the top frame only. Replies are
// JSON text parsed here; a rejection becomes an Error carrying the plain text. Listeners get the
// parsed payload, in the order they were added.
(() => {
  if (window.__ipc) return;
  const handler = window.webkit.messageHandlers.brindle;
  const listeners = new Map();
  const errorOf = (reason) =>
    new Error(typeof reason === "string" ? reason : reason && reason.message ? reason.message : String(reason));
  const invoke = (cmd, args) =>
    handler.postMessage({ cmd: String(cmd), args: args == null ? {} : args }).then(
      (text) => (typeof text === "string" ? JSON.parse(text) : text ?? null),
      (reason) => {
        throw errorOf(reason);
      },
    );
  const emit = (name, payloadJson) => {
    const list = listeners.get(name);
    if (!list || list.length === 0) return;
    const payload = JSON.parse(payloadJson);
    for (const entry of list.slice()) {
      try {
        entry.handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };
  const listen = (name, handler) => {
    const entry = { handler };
    const list = listeners.get(name) ?? [];
    list.push(entry);
    listeners.set(name, list);
    return Promise.resolve(() => {
      const current = listeners.get(name);
      const at = current ? current.indexOf(entry) : -1;
      if (at >= 0) current.splice(at, 1);
    });
  };
  Object.defineProperty(window, "__ipc", {
    value: Object.freeze({ invoke, emit, listen, label: "main", inApp: true }),
    writable: false,
    configurable: false,
  });
  const onRegion = (event) =>
    event.button === 0 && event.target instanceof Element && event.target.getAttribute("data-drag-region") === "true";
  window.addEventListener("mousedown", (event) => {
    if (!onRegion(event) || event.detail !== 1) return;
    invoke("platform.window.startDragging", {}).catch((error) => console.error(error));
  });
  window.addEventListener("dblclick", (event) => {
    if (!onRegion(event)) return;
    invoke("platform.window.toggleMaximize", {}).catch((error) => console.error(error));
  });
})();
