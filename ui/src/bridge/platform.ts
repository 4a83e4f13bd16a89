// The platform operations the page drives besides the back end's commands: the self-updater's
// check and download-and-install, and the process restart.
import { invoke, listen } from "./index";
import type { UpdateProgress, UpdateRecord } from "../records";

/** The event that carries the download's progress messages. */
export const updateProgressEvent = "platform.updater.progress";

/** Asks whether a newer version is published, waiting at most `timeout` ms; null when there is none. */
export const checkForUpdate = (timeout: number) => invoke<UpdateRecord | null>("platform.updater.check", { timeout });

/**
 * Downloads and installs what the last check found. Every progress message goes to `onProgress`,
 * from before the download starts until it ends, either way.
 */
export async function downloadAndInstallUpdate(onProgress: (progress: UpdateProgress) => void): Promise<void> {
  const unsubscribe = await listen<UpdateProgress>(updateProgressEvent, onProgress);
  try {
    await invoke<null>("platform.updater.downloadAndInstall");
  } finally {
    unsubscribe();
  }
}

/** Restarts the application, into the installed update when there is one. */
export const restartProcess = () => invoke<null>("platform.process.restart");
