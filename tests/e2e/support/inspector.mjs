// Page probes in the real window, through WebKit's own remote inspector: the application started
// with WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:PORT serves the inspector protocol for its page,
// and a probe evaluates script there. Nothing in the application is built for it.
//
// The page target is reached through the Target domain: each command to the page goes inside
// Target.sendMessageToTarget, each answer comes back in Target.dispatchMessageFromTarget.

/** Waits until the inspector at `address` lists a page whose address starts with `urlPrefix`; its socket URL. */
export async function pageSocket(address, urlPrefix, { timeout = 60_000 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const html = await fetch(`http://${address}/`)
      .then((r) => r.text())
      .catch(() => "");
    // One table row per target: its name, its address, and the socket its Inspect button opens.
    for (const row of html.split("<tr>")) {
      const url = /class="targeturl">([^<]*)</.exec(row)?.[1];
      const socket = /'\/socket\/(\d+)\/(\d+)\/(\w+)'/.exec(row);
      if (url?.startsWith(urlPrefix) && socket) return `ws://${address}/socket/${socket[1]}/${socket[2]}/${socket[3]}`;
    }
    if (Date.now() > deadline) throw new Error(`no inspectable page at ${address} within ${timeout} ms`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** Connects to the page; resolves to { evaluate(expression), close() }. */
export async function connectPage(socketUrl) {
  const ws = new WebSocket(socketUrl);
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error(`cannot open ${socketUrl}`));
  });
  let target = null;
  let targetReady;
  const haveTarget = new Promise((resolve) => (targetReady = resolve));
  let nextId = 1;
  const waiting = new Map();
  ws.onmessage = ({ data }) => {
    const message = JSON.parse(String(data));
    if (message.method === "Target.targetCreated" && message.params.targetInfo.type === "page") {
      target = message.params.targetInfo.targetId;
      targetReady();
    } else if (message.method === "Target.dispatchMessageFromTarget") {
      const inner = JSON.parse(message.params.message);
      const pending = waiting.get(inner.id);
      if (pending) {
        waiting.delete(inner.id);
        pending(inner);
      }
    }
  };
  const send = (method, params) =>
    new Promise((resolve) => {
      const id = nextId++;
      waiting.set(id, resolve);
      ws.send(
        JSON.stringify({
          id: nextId++,
          method: "Target.sendMessageToTarget",
          params: { targetId: target, message: JSON.stringify({ id, method, params }) },
        }),
      );
    });
  await haveTarget;
  return {
    /**
     * The value of `expression` in the page (awaited when it is a promise; returned by value, so
     * it must be JSON-like); rejects with the script's error.
     */
    async evaluate(expression) {
      // The page's Runtime takes no awaitPromise on evaluate: the value comes from awaiting the
      // promise an async function gives.
      const started = await send("Runtime.evaluate", { expression: `(async () => (${expression}))()` });
      if (started.error) throw new Error(started.error.message);
      if (started.result.wasThrown) throw new Error(started.result.result.description ?? "script failed");
      const answer = await send("Runtime.awaitPromise", {
        promiseObjectId: started.result.result.objectId,
        returnByValue: true,
      });
      if (answer.error) throw new Error(answer.error.message);
      if (answer.result.wasThrown) throw new Error(answer.result.result.description ?? "script failed");
      return answer.result.result.value;
    },
    /** What the view shows of the page, as a PNG data address. */
    async snapshot() {
      const size = await this.evaluate("({ width: innerWidth, height: innerHeight })");
      const answer = await send("Page.snapshotRect", { x: 0, y: 0, ...size, coordinateSystem: "Viewport" });
      if (answer.error) throw new Error(answer.error.message);
      return answer.result.dataURL;
    },
    close() {
      ws.close();
    },
  };
}
