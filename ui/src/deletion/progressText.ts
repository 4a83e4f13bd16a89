import { formatCount } from "../format/format";
import type { DeleteJob } from "../stores";

export interface ProgressText {
  status: string;
  /** A status that names the entry, in three parts: before the name, the name, after it. */
  named?: [string, string, string];
  /** " · 3/7" */
  count: string;
}

/** The progress panel's status line and its count. */
export function progressText(job: DeleteJob): ProgressText {
  const total = job.totalCount;
  const done = Math.min(job.completed, total);
  if (job.status === "done") {
    return {
      status: job.failedCount > 0 ? `Finished with ${formatCount(job.failedCount)} failed` : "Finished",
      count: ` · ${formatCount(done)}/${formatCount(total)}`,
    };
  }
  const count = ` · ${formatCount(Math.min(done + 1, total))}/${formatCount(total)}`;
  if (done >= total) return { status: "Finishing…", count };
  const current = job.items.find((item) => item.path === job.currentPath);
  const trash = job.mode === "trash";
  if (current) {
    const named: [string, string, string] = trash
      ? ["Moving ", current.name, " to Trash"]
      : ["Permanently deleting ", current.name, ""];
    return { status: named.join(""), named, count };
  }
  return { status: trash ? "Moving to Trash…" : "Permanently deleting…", count };
}

/** How full the progress bar is, in percent: by bytes, or by count when nothing has a size. */
export function progressPercent(job: DeleteJob): number {
  if (job.totalBytes > 0) return (job.bytesDeleted / job.totalBytes) * 100;
  return (Math.min(job.completed, job.totalCount) / Math.max(job.totalCount, 1)) * 100;
}
