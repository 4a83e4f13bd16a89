import { create } from "zustand";
import { errorText } from "../bridge";
import { runMaintenanceCommand } from "../bridge/commands";
import type { MaintenanceResult, StoreKind } from "../records";
import { useUiStore } from "../stores";

/** What the page knows of one command in one store folder. */
export interface MaintenanceRun {
  running: boolean;
  /** "Exited with code N.", a rejection's text, or null. */
  error: string | null;
  result: MaintenanceResult | null;
}

export const idleRun: Readonly<MaintenanceRun> = Object.freeze({ running: false, error: null, result: null });

/** The key of a command in a store folder. */
export function runKey(storeKind: StoreKind, storePath: string, commandId: string): string {
  return JSON.stringify([storeKind, storePath, commandId]);
}

interface MaintenanceRunsState {
  runs: ReadonlyMap<string, MaintenanceRun>;
  /**
   * Runs the command in the store folder unless it runs there already; resolves to its reply
   * (null when it was running, or for a rejection). The run outlives the view that started it:
   * whoever shows the command later sees it running, then its outcome.
   */
  run(storeKind: StoreKind, storePath: string, commandId: string): Promise<MaintenanceResult | null>;
  clearError(key: string): void;
}

/** The maintenance commands' runs, kept for as long as the page lives. */
export const useMaintenanceRuns = create<MaintenanceRunsState>()((set, get) => {
  const update = (key: string, change: Partial<MaintenanceRun>) =>
    set({ runs: new Map(get().runs).set(key, { ...(get().runs.get(key) ?? idleRun), ...change }) });
  return {
    runs: new Map(),
    run: async (storeKind, storePath, commandId) => {
      const key = runKey(storeKind, storePath, commandId);
      if (get().runs.get(key)?.running) return null;
      update(key, { running: true, error: null });
      try {
        const reply = await runMaintenanceCommand(storeKind, commandId, storePath);
        update(key, {
          running: false,
          result: reply,
          error: reply.exitCode === 0 ? null : `Exited with code ${reply.exitCode}.`,
        });
        // The tool changed the store: whichever view is open fetches again.
        if (reply.exitCode === 0) useUiStore.getState().bumpBrowse();
        return reply;
      } catch (e) {
        update(key, { running: false, error: errorText(e) });
        return null;
      }
    },
    clearError: (key) => {
      if (get().runs.get(key)?.error != null) update(key, { error: null });
    },
  };
});

/** The run of one command in one store folder (idle until it first runs). */
export function useMaintenanceRun(key: string): MaintenanceRun {
  return useMaintenanceRuns((state) => state.runs.get(key) ?? idleRun);
}
