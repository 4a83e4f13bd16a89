import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createMemoryTransport, setTransport, windowLabel, type MemoryTransport } from "./index";
import { checkForUpdate, downloadAndInstallUpdate, restartProcess, updateProgressEvent } from "./platform";
import type { UpdateProgress } from "../records";

let t: MemoryTransport;
beforeEach(() => {
  t = createMemoryTransport();
  setTransport(t);
});
afterEach(() => setTransport(null));

describe("platform operations", () => {
  it("check sends its time-out and resolves to the update or null", async () => {
    t.replyOnce("platform.updater.check", { version: "1.3.0", body: null });
    t.reply("platform.updater.check", null);
    expect(await checkForUpdate(60000)).toEqual({ version: "1.3.0", body: null });
    expect(await checkForUpdate(5)).toBeNull();
    expect(t.calls.map((c) => JSON.stringify(c.args))).toEqual(['{"timeout":60000}', '{"timeout":5}']);
  });

  it("download and install hears the progress from before it is sent until it ends, either way", async () => {
    const heard: UpdateProgress[] = [];
    const listening: number[] = [];
    t.replyOnce("platform.updater.downloadAndInstall", (args: Record<string, unknown>) => {
      listening.push(t.listenerCount(updateProgressEvent));
      expect(args).toEqual({});
      t.emit(updateProgressEvent, { event: "Started", data: { contentLength: 3 } });
      t.emit(updateProgressEvent, { event: "Finished", data: {} });
      return null;
    });
    await downloadAndInstallUpdate((p) => heard.push(p));
    expect(listening).toEqual([1]);
    expect(heard.map((p) => p.event)).toEqual(["Started", "Finished"]);
    expect(t.listenerCount(updateProgressEvent)).toBe(0);

    t.fail("platform.updater.downloadAndInstall", "update cannot be installed: /usr/bin is not writable");
    await expect(downloadAndInstallUpdate(() => {})).rejects.toThrow("/usr/bin is not writable");
    expect(t.listenerCount(updateProgressEvent)).toBe(0);
  });

  it("restart sends no arguments", async () => {
    t.reply("platform.process.restart", null);
    expect(await restartProcess()).toBeNull();
    expect(t.calls).toEqual([{ cmd: "platform.process.restart", args: {} }]);
  });

  it("the memory fake plays a plain browser until told which window it is", () => {
    expect(windowLabel()).toBeNull();
    t.setWindowLabel("main");
    expect(windowLabel()).toBe("main");
  });
});
