// The status header alone, in one scene chosen by ?scene=, over the memory transport: the page
// that bench/ui_header_shots.mjs photographs and measures.
import { createRoot } from "react-dom/client";
import { createMemoryTransport, setTransport } from "../../ui/src/bridge";
import { updateProgressEvent } from "../../ui/src/bridge/platform";
import { StatusHeader } from "../../ui/src/header/StatusHeader";
import { UpdaterProvider } from "../../ui/src/header/UpdaterProvider";
import type {
  DiskInfo,
  DiskPressure,
  UpdateRecord,
} from "../../ui/src/records";
import { followColorScheme } from "../../ui/src/shell/colorScheme";
import { useScanStore, useSettingsStore } from "../../ui/src/stores";
import "../../ui/src/styles/palette.css";
import "../../ui/src/styles/type.css";
import "../../ui/src/styles/base.css";
import "../../ui/src/styles/layout.css";
import "../../ui/src/styles/controls.css";
import "../../ui/src/styles/header.css";
import "./scenes.css";

const GB = 1_000_000_000;

interface Scene {
  disk: DiskInfo | null;
  reclaimable: number | null;
  scanning?: boolean;
  lastScanHoursAgo?: number;
  fullDiskAccess?: boolean;
  update?: UpdateRecord;
  /** The check never answers: the cycle stays "checking". */
  checkHangs?: boolean;
  download?: "pending" | "progress" | "installed";
}

const disk = (
  usedGb: number,
  totalGb: number,
  pressure: DiskPressure,
): DiskInfo => ({
  totalBytes: totalGb * GB,
  usedBytes: usedGb * GB,
  availableBytes: (totalGb - usedGb) * GB,
  pressure,
});

const notes =
  "## What's new\n\n- Faster scans of large node_modules folders and fewer wake-ups while the machine is idle";

const scenes: Record<string, Scene> = {
  empty: { disk: null, reclaimable: null },
  idle: {
    disk: disk(312.4, 494.4, "ok"),
    reclaimable: 41.2 * GB,
    lastScanHoursAgo: 3,
  },
  scanning: {
    disk: disk(431, 494.4, "warn"),
    reclaimable: 12.8 * GB,
    scanning: true,
    fullDiskAccess: false,
  },
  checking: {
    disk: disk(312.4, 494.4, "ok"),
    reclaimable: 41.2 * GB,
    lastScanHoursAgo: 26,
    checkHangs: true,
  },
  downloading: {
    disk: disk(480, 494.4, "critical"),
    reclaimable: 3.1 * GB,
    lastScanHoursAgo: 1,
    update: { version: "1.3.0", body: notes },
    download: "pending",
  },
  progress: {
    disk: disk(312.4, 494.4, "ok"),
    reclaimable: 41.2 * GB,
    lastScanHoursAgo: 5,
    update: { version: "1.3.0", body: null },
    download: "progress",
  },
  ready: {
    disk: disk(312.4, 494.4, "ok"),
    reclaimable: 41.2 * GB,
    lastScanHoursAgo: 5,
    update: { version: "1.3.0", body: notes },
    download: "installed",
  },
  // A used-only share of 1 %, widened to its least width.
  thin: {
    disk: disk(400, 400 / 0.98, "ok"),
    reclaimable: 396 * GB,
    lastScanHoursAgo: 0,
  },
};

const scene =
  scenes[new URLSearchParams(location.search).get("scene") ?? "idle"] ??
  scenes.idle;
const never = () => new Promise(() => {});

const bridge = createMemoryTransport();
bridge.setWindowLabel("main");
if (scene.disk) bridge.reply("get_disk_info", scene.disk);
else bridge.fail("get_disk_info", "no disk figures in this scene");
bridge.reply("check_full_disk_access", scene.fullDiskAccess ?? true);
bridge.reply("open_privacy_settings", null);
bridge.reply("platform.process.restart", null);
bridge.reply(
  "platform.updater.check",
  scene.checkHangs ? never : (scene.update ?? null),
);
bridge.reply("platform.updater.downloadAndInstall", () => {
  if (scene.download === "installed") return null;
  if (scene.download === "progress") {
    bridge.emit(updateProgressEvent, {
      event: "Started",
      data: { contentLength: 1000 },
    });
    bridge.emit(updateProgressEvent, {
      event: "Progress",
      data: { chunkLength: 420 },
    });
  }
  return never();
});
setTransport(bridge);

if (scene.reclaimable !== null) {
  useScanStore
    .getState()
    .setSummary({
      totalItems: 12,
      totalBytes: scene.reclaimable,
      categories: [],
    });
  useScanStore.getState().setStatus("complete");
}
if (scene.scanning) useScanStore.getState().setStatus("scanning");
if (scene.lastScanHoursAgo !== undefined) {
  const lastScanAt = Date.now() / 1000 - scene.lastScanHoursAgo * 3600;
  useSettingsStore.setState({
    settings: { ...useSettingsStore.getState().settings, lastScanAt },
  });
}

followColorScheme(document.documentElement);
createRoot(document.getElementById("root")!).render(
  <UpdaterProvider>
    <div className="popover">
      <StatusHeader />
      <main className="popover-main" />
    </div>
  </UpdaterProvider>,
);
