import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useRequestGeneration, windowLabel } from "../bridge";
import { checkForUpdate, downloadAndInstallUpdate, restartProcess } from "../bridge/platform";
import type { UpdateProgress } from "../records";
import { releaseNoteLine } from "./releaseNoteLine";

export type UpdatePhase = "idle" | "checking" | "downloading" | "ready";

/** Where the update cycle stands, as the views see it. */
export interface UpdaterStatus {
  phase: UpdatePhase;
  /** The version being downloaded or ready; null otherwise. */
  version: string | null;
  /** The line shown while downloading. */
  progressLabel: string | null;
  /** Restarts the application into the installed update, without waiting for the result. */
  restartToUpdate: () => void;
}

/** From mount to the first check. */
export const updateCheckDelay = 8_000;
/** Between checks, measured from the first check's start. */
export const updateCheckInterval = 86_400_000;
/** How long one check may take. */
export const updateCheckTimeout = 60_000;

type CycleState = Pick<UpdaterStatus, "phase" | "version" | "progressLabel">;

const idle: CycleState = { phase: "idle", version: null, progressLabel: null };

const UpdaterContext = createContext<UpdaterStatus | null>(null);

const restartToUpdate = () => {
  // A failed restart leaves the button in place: there is nothing better to show.
  restartProcess().catch(() => {});
};

/**
 * Looks for a new version a few seconds after mount and then once a day, downloads and installs
 * it without asking, and offers the restart once it is in place; only in the application's main
 * window. One check at a time; once an update is ready no further check runs. Failures return
 * silently to idle until the next timed check.
 */
export function UpdaterProvider({ children }: { children?: ReactNode }) {
  const [cycle, setCycle] = useState<CycleState>(idle);
  const life = useRequestGeneration();

  useEffect(() => {
    if (windowLabel() !== "main") return;
    // Replies that come once the provider has gone change nothing.
    const session = life.begin();
    const mounted = () => life.isCurrent(session);
    let inFlight = false;
    let ready = false;
    let repeat: ReturnType<typeof setInterval> | undefined;

    const check = async () => {
      if (!mounted() || inFlight || ready) return;
      inFlight = true;
      setCycle({ phase: "checking", version: null, progressLabel: null });
      try {
        const update = await checkForUpdate(updateCheckTimeout);
        if (!update || !mounted()) {
          if (mounted()) setCycle(idle);
          return;
        }
        const { version } = update;
        const note = releaseNoteLine(update.body);
        setCycle({
          phase: "downloading",
          version,
          progressLabel: note ? `Downloading v${version} — ${note}` : `Downloading v${version}…`,
        });
        let total = 0;
        let received = 0;
        await downloadAndInstallUpdate((progress: UpdateProgress) => {
          if (progress.event === "Started") {
            total = progress.data.contentLength ?? 0;
          } else if (progress.event === "Progress") {
            received += progress.data.chunkLength ?? 0;
            if (total > 0 && mounted()) {
              const percent = Math.min(100, Math.round((received / total) * 100));
              setCycle({ phase: "downloading", version, progressLabel: `Downloading v${version}… ${percent}%` });
            }
          }
        });
        if (!mounted()) return;
        ready = true;
        setCycle({ phase: "ready", version, progressLabel: null });
      } catch {
        if (mounted()) setCycle(idle);
      } finally {
        inFlight = false;
      }
    };

    const first = setTimeout(() => {
      void check();
      repeat = setInterval(() => void check(), updateCheckInterval);
    }, updateCheckDelay);

    return () => {
      life.invalidate();
      clearTimeout(first);
      clearInterval(repeat);
    };
  }, [life]);

  const status = useMemo<UpdaterStatus>(() => ({ ...cycle, restartToUpdate }), [cycle]);
  return <UpdaterContext.Provider value={status}>{children}</UpdaterContext.Provider>;
}

/** The update cycle's status; null outside `UpdaterProvider`. */
export function useUpdater(): UpdaterStatus | null {
  return useContext(UpdaterContext);
}
