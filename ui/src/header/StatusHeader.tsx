import { useScanStore } from "../stores";
import { Meter } from "../widgets/Meter";
import { DiskFigures } from "./DiskFigures";
import { diskSegments } from "./diskSegments";
import { FullDiskAccessNotice } from "./FullDiskAccessNotice";
import { ScanStateLine } from "./ScanStateLine";
import { UpdateNotice } from "./UpdateNotice";
import { useDiskState } from "./useDiskState";

/**
 * The window's top band and its drag region: the brand, the scan's state, the disk's figures
 * with the meter of what the results could free, the Full Disk Access prompt and the update.
 */
export function StatusHeader() {
  const { disk, fullDiskAccess } = useDiskState();
  const reclaimable = useScanStore((s) => s.summary?.totalBytes ?? 0);
  return (
    <header className="status-header" data-drag-region="true">
      <div className="status-top">
        <div className="status-brand">
          <img className="status-brand-icon" src="/icon.png" width={16} height={16} alt="" aria-hidden="true" />
          <h1 className="status-brand-name">Brindle</h1>
        </div>
        <ScanStateLine />
      </div>
      <DiskFigures disk={disk} />
      <Meter className="status-meter" label="Disk usage" segments={diskSegments(reclaimable, disk)} />
      {fullDiskAccess === false && <FullDiskAccessNotice />}
      <UpdateNotice />
    </header>
  );
}
