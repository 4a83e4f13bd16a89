import { formatBytes, formatCount } from "../format/format";
import type { DeleteOutcome } from "../stores";

const items = (n: number) => `${formatCount(n)} item${n === 1 ? "" : "s"}`;

/**
 * How a deletion ended, said by the live region and, when something stayed, the failure dialog's
 * title: "Moved 2 items to Trash (2.5 KB)", "Permanently deleted 1 item (1.0 KB); kept 2 items",
 * "Permanently deleted 6.0 MB; kept 1 item" (bytes went from an entry that stayed), or
 * "Couldn't delete 2 items" when nothing went at all.
 */
export function outcomeText({ mode, went, bytesFreed, failed }: DeleteOutcome): string {
  const size = formatBytes(bytesFreed);
  const trash = mode === "trash";
  let gone = "";
  if (went > 0)
    gone = trash ? `Moved ${items(went)} to Trash (${size})` : `Permanently deleted ${items(went)} (${size})`;
  else if (bytesFreed > 0) gone = trash ? `Moved ${size} to Trash` : `Permanently deleted ${size}`;
  if (failed === 0) return gone;
  return gone === "" ? `Couldn't delete ${items(failed)}` : `${gone}; kept ${items(failed)}`;
}
