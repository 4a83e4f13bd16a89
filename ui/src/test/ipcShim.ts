import type { IpcShim, NativeHost } from "../bridge/native";
// The script the native side injects into the application's web view, as its source text.
import shimText from "../../../src/gtk/ipc_shim.js?raw";

export const shimSource: string = shimText;

export type PostMessage = (message: unknown) => Promise<unknown>;

export type ShimWindow = Window &
  NativeHost & {
    __ipc: IpcShim;
    eval(source: string): unknown;
    Error: ErrorConstructor;
    MouseEvent: typeof MouseEvent;
    console: Console;
  };

/**
 * A fresh window (an iframe of the jsdom document) with the `brindle` message handler
 * `postMessage` and the native side's script run in it, as at document start. Needs jsdom.
 */
export function loadShim(postMessage: PostMessage): ShimWindow {
  const frame = document.createElement("iframe");
  document.body.appendChild(frame);
  const win = frame.contentWindow as ShimWindow;
  win.webkit = { messageHandlers: { brindle: { postMessage } } };
  win.eval(shimSource);
  return win;
}
