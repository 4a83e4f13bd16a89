import { useEffect, useState } from "react";
import { useRequestGeneration } from "../bridge";
import { errorText } from "../bridge/errors";
import { checkFullDiskAccess, getDiskInfo } from "../bridge/commands";
import { useEvent } from "../bridge/useEvent";
import type { DiskInfo } from "../records";
import { useScanStore } from "../stores";

/** The header's own state: the latest disk figures and whether Full Disk Access is granted. */
export interface DiskState {
  disk: DiskInfo | null;
  /** null before the first answer and after a failed check. */
  fullDiskAccess: boolean | null;
}

/**
 * Asks for the disk figures and the Full Disk Access state at mount and again whenever the
 * results' summary or the scan status changes, and follows `disk-updated`. Replies and events
 * are applied as they arrive, so a late reply may overwrite newer figures; only those arriving
 * after unmount are dropped.
 */
export function useDiskState(): DiskState {
  const summary = useScanStore((s) => s.summary);
  const status = useScanStore((s) => s.status);
  const [disk, setDisk] = useState<DiskInfo | null>(null);
  const [fullDiskAccess, setFullDiskAccess] = useState<boolean | null>(null);
  // One generation for the header's whole life: a newer request must not make an older reply
  // stale here, only the header's going does.
  const life = useRequestGeneration();
  const [session] = useState(() => life.begin());

  useEffect(() => {
    const live = () => life.isCurrent(session);
    getDiskInfo().then(
      (info) => {
        if (live()) setDisk(info);
      },
      (e) => console.error(`get_disk_info failed: ${errorText(e)}`),
    );
    checkFullDiskAccess().then(
      (granted) => {
        if (live()) setFullDiskAccess(granted);
      },
      () => {
        if (live()) setFullDiskAccess(null);
      },
    );
  }, [summary, status, life, session]);

  useEvent<DiskInfo>("disk-updated", setDisk);

  return { disk, fullDiskAccess };
}
