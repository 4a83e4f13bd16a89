import { afterEach, describe, expect, it, vi } from "vitest";
import { createMemoryTransport, setTransport } from "../bridge";
import { buildAppConfig, pullAutoScanEnabled, pushAppConfig, toScanConfig } from "./appConfig";
import { categoryOrder } from "./categories";
import { defaultSettings, type UserSettings } from "./settingsStore";

const settings = (fields: Partial<UserSettings> = {}): UserSettings => ({
  ...structuredClone(defaultSettings),
  ...fields,
});

afterEach(() => {
  setTransport(null);
  vi.restoreAllMocks();
});

describe("the back end's configuration", () => {
  it("the defaults make the whole AppConfig, with the fixed idle time and interval", () => {
    expect(buildAppConfig(settings())).toEqual({
      version: 1,
      scan: {
        enabledCategories: [...categoryOrder],
        searchPaths: ["~"],
        appUnusedThresholdDays: 180,
        largeFileThresholdBytes: 524_288_000,
        excludePaths: [],
      },
      autoScanEnabled: true,
      autoScanIdleSeconds: 300,
      autoScanIntervalSeconds: 3600,
    });
  });

  it.each([
    ["an empty list stands for all twelve", [], [...categoryOrder]],
    ["a list is made canonical", ["Trash", "NodeModules"], ["DevCache", "Trash"]],
  ])("enabledCategories: %s", (_case, stored, sent) => {
    expect(
      toScanConfig(settings({ enabledCategories: stored as UserSettings["enabledCategories"] })).enabledCategories,
    ).toEqual(sent);
  });

  it("the large-file threshold is the whole number of bytes", () => {
    expect(toScanConfig(settings({ largeFileThresholdMB: 0.5 })).largeFileThresholdBytes).toBe(524_288);
    expect(toScanConfig(settings({ largeFileThresholdMB: 1.0000001 })).largeFileThresholdBytes).toBe(1_048_576);
  });

  it("pushAppConfig sends save_app_config with the configuration", async () => {
    const bridge = createMemoryTransport();
    bridge.reply("save_app_config", null);
    setTransport(bridge);
    await pushAppConfig(settings({ autoScanEnabled: false }));
    expect(bridge.calls).toEqual([
      { cmd: "save_app_config", args: { config: buildAppConfig(settings({ autoScanEnabled: false })) } },
    ]);
  });

  it("pullAutoScanEnabled hands over only the back end's switch; a failure is logged", async () => {
    const bridge = createMemoryTransport();
    bridge.replyOnce("get_app_config", { ...buildAppConfig(settings()), autoScanEnabled: false });
    bridge.fail("get_app_config", "no config");
    setTransport(bridge);
    const apply = vi.fn();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await pullAutoScanEnabled(apply);
    await pullAutoScanEnabled(apply);
    expect(apply.mock.calls).toEqual([[{ autoScanEnabled: false }]]);
    expect(logged).toHaveBeenCalledWith("get_app_config failed: no config");
  });
});
