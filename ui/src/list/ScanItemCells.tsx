import { memo } from "react";
import type { ScanItem } from "../records";
import { formatAgeShort, formatBytes, formatTimeAgo, lastUsedTime } from "../format/format";
import { CategoryIcon } from "./CategoryIcon";
import { categoryLabels } from "./categoryLabels";
import { Name } from "../widgets/Name";

/** The five cells of a scan item's row: name, type, verdict, when last used, size. */
export const ScanItemCells = memo(function ScanItemCells({ item, showUsed }: { item: ScanItem; showUsed: boolean }) {
  const used = showUsed ? lastUsedTime(item) : null;
  const kind = typeof item.cacheKind === "string" && item.cacheKind !== "" ? item.cacheKind : null;
  return (
    <>
      <span role="gridcell" className="item-name">
        <CategoryIcon category={item.category} size={15} className="item-name-icon" />
        <Name className="item-name-text" title={item.name} text={item.name} />
      </span>
      <span role="gridcell" className="badge badge-cat">
        {kind ?? categoryLabels[item.category] ?? item.category}
      </span>
      <span role="gridcell" className={`badge badge-verdict-${item.verdict.toLowerCase()}`}>
        {item.verdict}
      </span>
      {used === null ? (
        <span role="gridcell" className="item-used" />
      ) : (
        <span role="gridcell" className="item-used" title={formatTimeAgo(used)}>
          {formatAgeShort(used)}
        </span>
      )}
      <span role="gridcell" className="item-size">
        {formatBytes(item.sizeBytes)}
      </span>
    </>
  );
});
