import type { DiskInfo } from "../records";
import { formatGigabytes } from "../format/format";
import type { MeterSegment } from "../widgets/Meter";

/**
 * The header meter's segments: the used space the results cannot free, the part they can (never
 * more than is used), and the free space, in the danger tone under any pressure. Without disk
 * figures every share is 0, so nothing is drawn.
 */
export function diskSegments(reclaimableTotal: number, disk: DiskInfo | null): MeterSegment[] {
  const total = disk?.totalBytes ?? 0;
  const used = disk?.usedBytes ?? 0;
  const available = disk?.availableBytes ?? 0;
  const pressure = disk?.pressure ?? "ok";
  const reclaim = used > 0 ? Math.min(reclaimableTotal, used) : reclaimableTotal;
  const usedOnly = Math.max(used - reclaim, 0);
  const share = (v: number) => (total > 0 ? (v / total) * 100 : 0);
  return [
    { key: "used", pct: share(usedOnly), tone: "used", tip: { label: "Used", value: formatGigabytes(usedOnly) } },
    {
      key: "reclaim",
      pct: share(reclaim),
      tone: "reclaim",
      tip: { label: "Reclaimable", value: formatGigabytes(reclaim) },
    },
    { key: "available", pct: share(available), tone: pressure === "ok" ? "available" : "danger" },
  ];
}
