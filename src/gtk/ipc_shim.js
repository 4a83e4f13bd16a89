// The page's end of the bridge, injected at document start in the top frame only. Replies are
// JSON text parsed here; a rejection becomes an Error carrying the plain text. Listeners get the
// parsed payload, in the order they were added.
(() => {
  if (window.__ipc) return;
  const handler = window.webkit.messageHandlers.brindle;
  const listeners = new Map();
  const errorOf = (reason) =>
    new Error(typeof reason === "string" ? reason : reason && reason.message ? reason.message : String(reason));
  // The native side refuses the same messages with the same texts; refused here, a message that
  // could never be dispatched does not cross to the native side at all.
  const kMaxMessageBytes = 16 * 1024 * 1024;
  const refusal = (cmd, args) => {
    if (typeof cmd !== "string" || cmd.includes("\0")) return "the command name is not a string without NUL";
    let text;
    try {
      text = JSON.stringify(args);
    } catch {
      text = undefined;
    }
    if (typeof text !== "string") return `the arguments of ${cmd} cannot be serialised as JSON`;
    // A UTF-16 unit is at least one byte of UTF-8, so a longer text is over the limit for certain.
    if (cmd.length + text.length > kMaxMessageBytes) return "the message is over 16 MiB";
    return null;
  };
  const invoke = (cmd, args) => {
    const message = { cmd, args: args == null ? {} : args };
    const refused = refusal(message.cmd, message.args);
    if (refused !== null) return Promise.reject(new Error(refused));
    return handler.postMessage(message).then(
      (text) => (typeof text === "string" ? JSON.parse(text) : text ?? null),
      (reason) => {
        throw errorOf(reason);
      },
    );
  };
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
  // Only the user's own presses: a script's synthetic events neither drag nor maximise.
  const onRegion = (event) =>
    event.isTrusted &&
    event.button === 0 &&
    event.target instanceof Element &&
    event.target.getAttribute("data-drag-region") === "true";
  window.addEventListener("mousedown", (event) => {
    if (!onRegion(event) || event.detail !== 1) return;
    invoke("platform.window.startDragging", {}).catch((error) => console.error(error));
  });
  window.addEventListener("dblclick", (event) => {
    if (!onRegion(event)) return;
    invoke("platform.window.toggleMaximize", {}).catch((error) => console.error(error));
  });
})();
