import { memo, useMemo } from "react";
import { formatAgeShort, formatTimeAgo } from "../format/format";
import { ListRow, rowFromEntry } from "../list";
import { BrowserClearButton } from "../maintenance";
import type { BrowserKind, StoreEntry } from "../records";
import { useUiStore } from "../stores";
import { NameCell, SizeCell } from "./DetailCells";
import { lastPathComponent } from "./paths";
import { useIsPathQueued } from "./useIsPathQueued";

export interface EntryRowProps {
  row: StoreEntry;
  itemId: string;
  /** Given for browser profiles only. */
  browserKind?: BrowserKind;
}

// Firefox and Safari offer no clear-data dialog for one profile; their rows carry no Clear button.
const wholeBrowserOnly: ReadonlySet<BrowserKind> = new Set(["firefox", "safari"]);

/** The column of the profiles' Clear buttons. */
export const clearColumn = "Clear";

/** One package-store entry or browser profile. */
export const EntryRow = memo(function EntryRow({ row: entry, itemId, browserKind }: EntryRowProps) {
  const row = useMemo(() => rowFromEntry(entry), [entry]);
  const queued = useIsPathQueued(entry.path);
  const used = entry.lastModified ?? null;
  // A profile's row has a cell under the Clear column, empty where its browser has no such dialog.
  const clear =
    browserKind === undefined ? undefined : wholeBrowserOnly.has(browserKind) ? null : (
      <BrowserClearButton kind={browserKind} profileDirectory={lastPathComponent(entry.path)} />
    );
  return (
    <ListRow
      row={row}
      queued={queued}
      checkbox={entry.isDeletable}
      onOpen={
        entry.hasChildren
          ? () => useUiStore.getState().pushBrowse({ itemId, path: entry.path, name: entry.name, kind: "folder" })
          : undefined
      }
      extra={clear}
    >
      <NameCell name={entry.name} />
      <span role="gridcell" />
      <span role="gridcell" className={`badge badge-verdict-${entry.verdict.toLowerCase()}`} title={entry.reason}>
        {entry.verdict}
      </span>
      {used === null ? (
        <span role="gridcell" className="item-used" />
      ) : (
        <span role="gridcell" className="item-used" title={formatTimeAgo(used)}>
          {formatAgeShort(used)}
        </span>
      )}
      <SizeCell sizeBytes={entry.sizeBytes} />
    </ListRow>
  );
});
