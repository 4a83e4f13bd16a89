// @vitest-environment jsdom
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryTransport, setTransport, type MemoryTransport } from "../bridge";
import { updateProgressEvent } from "../bridge/platform";
import type { UpdateProgress, UpdateRecord } from "../records";
import { UpdateNotice } from "./UpdateNotice";
import {
  updateCheckDelay,
  updateCheckInterval,
  UpdaterProvider,
  useUpdater,
  type UpdaterStatus,
} from "./UpdaterProvider";

const check = "platform.updater.check";
const download = "platform.updater.downloadAndInstall";
const restart = "platform.process.restart";

type Seen = Pick<UpdaterStatus, "phase" | "version" | "progressLabel">;
const idle: Seen = { phase: "idle", version: null, progressLabel: null };
const downloading = (version: string, progressLabel: string): Seen => ({
  phase: "downloading",
  version,
  progressLabel,
});
const ready = (version: string): Seen => ({ phase: "ready", version, progressLabel: null });

function Probe() {
  const status = useUpdater();
  const seen = status && { phase: status.phase, version: status.version, progressLabel: status.progressLabel };
  return <output data-testid="status">{JSON.stringify(seen)}</output>;
}

const seen = (): Seen => JSON.parse(screen.getByTestId("status").textContent!);
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

let bridge: MemoryTransport;
let finishDownload: { resolve: (v: null) => void; reject: (e: Error) => void } | null;

function mount() {
  return render(
    <UpdaterProvider>
      <Probe />
      <UpdateNotice />
    </UpdaterProvider>,
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  bridge = createMemoryTransport();
  bridge.setWindowLabel("main");
  finishDownload = null;
  bridge.reply(
    download,
    () =>
      new Promise((resolve, reject) => {
        finishDownload = { resolve, reject };
      }),
  );
  bridge.reply(restart, null);
  setTransport(bridge);
});
afterEach(() => {
  setTransport(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const started = (contentLength?: number): UpdateProgress => ({
  event: "Started",
  data: contentLength === undefined ? {} : { contentLength },
});
const chunk = (chunkLength: number): UpdateProgress => ({ event: "Progress", data: { chunkLength } });
const finished: UpdateProgress = { event: "Finished", data: {} };

type Step = UpdateProgress | "installed" | "failed";

// What the check answers, then what the download does step by step, and what the views see after
// the check and after each step.
const cycles: {
  name: string;
  found: UpdateRecord | null | Error;
  steps: Step[];
  after: Seen[];
}[] = [
  { name: "no update", found: null, steps: [], after: [idle] },
  { name: "a failed check", found: new Error("update check: timed out"), steps: [], after: [idle] },
  {
    name: "an update with notes, installed",
    found: { version: "1.3.0", body: "## What's new\n\n- Faster scans" },
    steps: [started(), finished, "installed"],
    after: [
      downloading("1.3.0", "Downloading v1.3.0 — Faster scans"),
      downloading("1.3.0", "Downloading v1.3.0 — Faster scans"),
      downloading("1.3.0", "Downloading v1.3.0 — Faster scans"),
      ready("1.3.0"),
    ],
  },
  {
    name: "an update whose notes are only headings",
    found: { version: "1.3.0", body: "# v1.3.0\n## Notes" },
    steps: [],
    after: [downloading("1.3.0", "Downloading v1.3.0…")],
  },
  {
    name: "progress with a total",
    found: { version: "2.0.0", body: null },
    steps: [started(1000), chunk(333), chunk(333), chunk(334), chunk(500), finished, "installed"],
    after: [
      downloading("2.0.0", "Downloading v2.0.0…"),
      downloading("2.0.0", "Downloading v2.0.0…"),
      downloading("2.0.0", "Downloading v2.0.0… 33%"),
      downloading("2.0.0", "Downloading v2.0.0… 67%"),
      downloading("2.0.0", "Downloading v2.0.0… 100%"),
      // More than announced: the share is capped.
      downloading("2.0.0", "Downloading v2.0.0… 100%"),
      downloading("2.0.0", "Downloading v2.0.0… 100%"),
      ready("2.0.0"),
    ],
  },
  {
    name: "progress without a total keeps the first label",
    found: { version: "2.0.0", body: "Bug fixes" },
    steps: [started(), chunk(100), chunk(1_000_000), "installed"],
    after: [
      downloading("2.0.0", "Downloading v2.0.0 — Bug fixes"),
      downloading("2.0.0", "Downloading v2.0.0 — Bug fixes"),
      downloading("2.0.0", "Downloading v2.0.0 — Bug fixes"),
      downloading("2.0.0", "Downloading v2.0.0 — Bug fixes"),
      ready("2.0.0"),
    ],
  },
  {
    name: "a total of 0 counts as none",
    found: { version: "2.0.0", body: null },
    steps: [started(0), chunk(10)],
    after: [
      downloading("2.0.0", "Downloading v2.0.0…"),
      downloading("2.0.0", "Downloading v2.0.0…"),
      downloading("2.0.0", "Downloading v2.0.0…"),
    ],
  },
  {
    name: "a failed download",
    found: { version: "2.0.0", body: null },
    steps: [started(1000), chunk(500), "failed"],
    after: [
      downloading("2.0.0", "Downloading v2.0.0…"),
      downloading("2.0.0", "Downloading v2.0.0…"),
      downloading("2.0.0", "Downloading v2.0.0… 50%"),
      idle,
    ],
  },
];

async function runStep(step: Step) {
  if (step === "installed") await act(async () => finishDownload!.resolve(null));
  else if (step === "failed") await act(async () => finishDownload!.reject(new Error("signature mismatch")));
  else await act(async () => bridge.emit(updateProgressEvent, step));
  await advance(0);
}

function answerCheck(found: UpdateRecord | null | Error) {
  if (found instanceof Error) bridge.fail(check, found.message);
  else bridge.reply(check, found);
}

describe("the update cycle", () => {
  it.each(cycles)("$name", async ({ found, steps, after }) => {
    const errors = vi.spyOn(console, "error");
    answerCheck(found);
    mount();
    await advance(updateCheckDelay);
    expect(bridge.callsOf(check).map((c) => c.args)).toEqual([{ timeout: 60000 }]);
    const seenAfter = [seen()];
    for (const step of steps) {
      await runStep(step);
      seenAfter.push(seen());
    }
    expect(seenAfter).toEqual(after);
    const downloads = bridge.callsOf(download);
    expect(downloads.map((c) => c.args)).toEqual(found && !(found instanceof Error) ? [{}] : []);
    // Failures are silent: nothing logged, nothing shown.
    expect(errors).not.toHaveBeenCalled();
    if (seen().phase === "idle") expect(screen.queryByRole("button")).toBeNull();
  });

  it("shows the download's label, then a restart button that restarts without waiting", async () => {
    answerCheck({ version: "1.3.0", body: "- Faster scans" });
    const { container } = mount();
    await advance(updateCheckDelay);
    const progress = container.querySelector("p.status-update-progress.muted");
    expect(progress).toHaveTextContent(/^Downloading v1\.3\.0 — Faster scans$/);
    await runStep("installed");
    expect(container.querySelector(".status-update-progress")).toBeNull();
    const button = screen.getByRole("button");
    expect(button).toHaveClass("status-update");
    expect(button).toHaveTextContent(/^Restart to update v1\.3\.0$/);

    bridge.fail(restart, "restart: exec failed");
    vi.useRealTimers();
    await userEvent.click(button);
    await vi.waitFor(() => expect(bridge.callsOf(restart)).toHaveLength(1));
    // A failed restart leaves the button as it was.
    expect(screen.getByRole("button")).toHaveTextContent("Restart to update v1.3.0");
  });

  it("drops the stale progress listener once the download has ended", async () => {
    answerCheck({ version: "1.3.0", body: null });
    mount();
    await advance(updateCheckDelay);
    expect(bridge.listenerCount(updateProgressEvent)).toBe(1);
    await runStep("failed");
    expect(bridge.listenerCount(updateProgressEvent)).toBe(0);
  });
});

describe("the update schedule", () => {
  it("checks first after the delay, then once a day from that first check's start", async () => {
    answerCheck(null);
    mount();
    await advance(updateCheckDelay - 1);
    expect(bridge.callsOf(check)).toHaveLength(0);
    await advance(1);
    expect(bridge.callsOf(check)).toHaveLength(1);
    await advance(updateCheckInterval - 1);
    expect(bridge.callsOf(check)).toHaveLength(1);
    await advance(1);
    expect(bridge.callsOf(check)).toHaveLength(2);
    await advance(updateCheckInterval);
    expect(bridge.callsOf(check)).toHaveLength(3);
  });

  it("after a failed check, the next daily check tries again", async () => {
    bridge.replyOnce(check, () => {
      throw new Error("offline");
    });
    bridge.reply(check, { version: "1.3.0", body: null });
    mount();
    await advance(updateCheckDelay);
    expect(seen()).toEqual(idle);
    await advance(updateCheckInterval);
    expect(seen()).toEqual(downloading("1.3.0", "Downloading v1.3.0…"));
  });

  it("skips a check while one is in flight, showing nothing for checking", async () => {
    let answer: (v: null) => void = () => {};
    bridge.replyOnce(check, () => new Promise((resolve) => (answer = resolve)));
    bridge.reply(check, null);
    const { container } = mount();
    await advance(updateCheckDelay);
    expect(seen()).toEqual({ phase: "checking", version: null, progressLabel: null });
    expect(container.querySelector(".status-update, .status-update-progress")).toBeNull();
    await advance(updateCheckInterval);
    expect(bridge.callsOf(check)).toHaveLength(1);
    await act(async () => answer(null));
    expect(seen()).toEqual(idle);
    await advance(updateCheckInterval);
    expect(bridge.callsOf(check)).toHaveLength(2);
  });

  it("skips a check while a download is in flight", async () => {
    answerCheck({ version: "1.3.0", body: null });
    mount();
    await advance(updateCheckDelay);
    await advance(updateCheckInterval);
    expect(bridge.callsOf(check)).toHaveLength(1);
    expect(bridge.callsOf(download)).toHaveLength(1);
  });

  it("once ready, checks no more: ready stays for the page's life", async () => {
    answerCheck({ version: "1.3.0", body: null });
    mount();
    await advance(updateCheckDelay);
    await runStep("installed");
    await advance(updateCheckInterval * 3);
    expect(bridge.callsOf(check)).toHaveLength(1);
    expect(seen()).toEqual(ready("1.3.0"));
  });

  it("unmounted during a download: later progress and the end change nothing, and no timer is left", async () => {
    const errors = vi.spyOn(console, "error");
    answerCheck({ version: "1.3.0", body: null });
    const view = mount();
    await advance(updateCheckDelay);
    view.unmount();
    await act(async () => bridge.emit(updateProgressEvent, started(10)));
    await act(async () => bridge.emit(updateProgressEvent, chunk(5)));
    await runStep("installed");
    expect(vi.getTimerCount()).toBe(0);
    await advance(updateCheckInterval);
    expect(bridge.callsOf(check)).toHaveLength(1);
    expect(bridge.listenerCount(updateProgressEvent)).toBe(0);
    expect(errors).not.toHaveBeenCalled();
  });

  it("unmounted before the first check: nothing is ever sent", async () => {
    answerCheck(null);
    mount().unmount();
    await advance(updateCheckInterval * 2);
    expect(bridge.calls).toHaveLength(0);
  });

  it.each<[string, string | null]>([
    ["outside the application", null],
    ["in a second window", "settings"],
  ])("never checks %s", async (_name, label) => {
    bridge.setWindowLabel(label);
    answerCheck({ version: "1.3.0", body: null });
    mount();
    await advance(updateCheckDelay + updateCheckInterval * 2);
    expect(bridge.calls).toHaveLength(0);
    expect(seen()).toEqual(idle);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("useUpdater outside the provider is null", () => {
    render(<Probe />);
    expect(screen.getByTestId("status")).toHaveTextContent("null");
  });
});
