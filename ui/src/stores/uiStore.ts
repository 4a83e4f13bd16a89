import { create } from "zustand";
import type { Category, DeleteProgress, FolderListing, ScanItem, StoreEntriesResult, Verdict } from "../records";
import type { AgeFilter } from "../format/format";
import { errorText } from "../bridge/errors";
import { frameBatched } from "./frame";
import { lookUpLooseFiles } from "./looseFiles";
import { nestedDeletes } from "./nestedDeletes";

export type { AgeFilter } from "../format/format";
export type VerdictFilter = "all" | Verdict;
export type TypeFilter = "all" | Category;
export type DeleteMode = "trash" | "permanent";

/** One entry of the delete queue. */
export interface PendingDelete {
  /** Unique in the queue. */
  key: string;
  /** The text shown to the user. */
  name: string;
  path: string;
  sizeBytes: number;
  /** Present when the entry is a scan item. */
  scanItemId?: string;
  /** True when the entry stands for the direct files of the folder at `path`, not the folder. */
  filesOnly?: boolean;
  /** Files-only: how many files the row showed. */
  fileCount?: number;
  /**
   * Files-only: the paths of the folder's direct files when the entry was queued. The run deletes
   * these and no others, so a file that came later is never deleted unseen.
   */
  files?: string[];
}

/** The deletion in progress. */
export interface DeleteJob {
  /** The queue as it was when the job began. */
  items: PendingDelete[];
  totalCount: number;
  totalBytes: number;
  completed: number;
  bytesDeleted: number;
  currentPath: string;
  status: "running" | "done";
  failedCount: number;
  mode: DeleteMode;
}

/** How a deletion ended, as the page tells it. */
export interface DeleteOutcome {
  mode: DeleteMode;
  /** The entries the deletion took (an entry inside another counts with it). */
  went: number;
  /** The bytes the back end freed. */
  bytesFreed: number;
  /** The paths that failed, or every entry when the deletion was refused whole. */
  failed: number;
}

export interface FailedDelete {
  item: PendingDelete;
  error: string;
}

/** One level of the drill-down; "files" is the paged list of a folder's direct files. */
export interface BrowseEntry {
  /** The id of the scan item the drill-down started from. */
  itemId: string;
  path: string;
  name: string;
  kind: "folder" | "files";
}

/** What finds a picked scan item among the results: the same category, and its id or its path. */
export type PickedItem = Pick<ScanItem, "category" | "id" | "path">;

/** A scan item's row and queue key. */
export function scanItemKey(item: Pick<ScanItem, "category" | "id">): string {
  return `${item.category}:${item.id}`;
}

/** The key of the direct files of the folder at `path`. */
export function looseFilesKey(path: string): string {
  return `files:${path}`;
}

/** The filters, the delete queue and job, the drill-down and its caches. */
export interface UiStore {
  verdict: VerdictFilter;
  type: TypeFilter;
  ageFilter: AgeFilter;
  pendingDeletes: PendingDelete[];
  browseStack: BrowseEntry[];
  /** The result list's scroll position, kept while a detail view is shown. */
  listScrollTop: number;
  confirmBusy: boolean;
  deleteJob: DeleteJob | null;
  /** Paths, and loose-files keys, hidden while their deletion runs. */
  hiddenDeletePaths: ReadonlySet<string>;
  failedDeletes: FailedDelete[];
  /**
   * How the run that listed `failedDeletes` ended, known with its reply: what went beside them.
   * Null with no failures listed, or when the run did not tell.
   */
  failedOutcome: DeleteOutcome | null;
  /** How the last deletion ended; a new object for each. */
  deleteOutcome: DeleteOutcome | null;
  /** Incremented to make open detail views fetch again. */
  browseRevision: number;
  detailInventories: ReadonlyMap<string, StoreEntriesResult>;
  detailFolders: ReadonlyMap<string, FolderListing>;
  /** Loose-files keys whose files are being looked up before they count as queued. */
  looseFilesLookups: ReadonlyMap<string, object>;
  /** Folder path to the text of its loose files' failed look-up. */
  looseFilesErrors: ReadonlyMap<string, string>;

  setVerdict(verdict: VerdictFilter): void;
  setType(type: TypeFilter): void;
  setAgeFilter(filter: AgeFilter): void;
  setListScrollTop(px: number): void;
  /**
   * Appends the entry unless a job runs, its key is queued, or (neither files-only) its path is.
   * A files-only entry without its `files` is queued only once they are looked up, and only when
   * they are what its row showed.
   */
  queueDelete(entry: PendingDelete): void;
  /** `queueDelete` of each entry in order, as one change. */
  queueDeletes(entries: Iterable<PendingDelete>): void;
  setPending(entry: PendingDelete, on: boolean): void;
  togglePending(entry: PendingDelete): void;
  /** Drops the entries with the key, unless a job runs. */
  removePending(key: string): void;
  /** `removePending` of each key, as one change. */
  removePendingKeys(keys: Iterable<string>): void;
  /** Empties the queue and the failures, unless a job runs. */
  clearPending(): void;
  /** Drops every entry whose path or key is among the values, even while a job runs. */
  dropPending(values: Iterable<string>): void;
  /**
   * Brings the picked scan items to the results as `find` gives them: one measured again counts
   * its new size (and its new id, when a scan gave it one); one the results no longer hold, or
   * hold as not deletable, leaves the queue, unless its category is `unsettled` (being scanned,
   * its items on their way). The queue stays as it is while a job runs.
   */
  followResults(
    find: (pick: PickedItem) => ScanItem | undefined,
    unsettled: { has(category: Category): boolean },
  ): void;
  hidePendingForDelete(): void;
  revealDeletePaths(values: Iterable<string>): void;
  /** Lists the failures of a run, with how it ended (`failedOutcome`) when known. */
  setFailedDeletes(list: FailedDelete[], outcome?: DeleteOutcome): void;
  clearFailedDeletes(): void;
  setConfirmBusy(flag: boolean): void;
  beginDeleteJob(mode?: DeleteMode): void;
  applyDeleteProgress(progress: DeleteProgress): void;
  /**
   * Ends the job and clears it in the same step, so a finished job never holds the delete bar in
   * its progress state; returns the finished job ("done", with the failure count), or null.
   * `ended` is what went and what failed, when the run knows it: it becomes `deleteOutcome`.
   */
  finishDeleteJob(failedCount?: number, ended?: Omit<DeleteOutcome, "mode">): DeleteJob | null;
  pushBrowse(entry: BrowseEntry): void;
  popBrowse(): void;
  bumpBrowse(): void;
  applyStoreInventory(path: string, result: StoreEntriesResult): void;
  applyFolderListing(path: string, listing: FolderListing): void;
  /** Drops the caches at each path and below it, and the folder listing of its parent. */
  dropDetailPaths(paths: Iterable<string>): void;

  /** A job exists and runs. */
  isDeleting(): boolean;
  /** The entries a deletion counts: one that goes with another queued one counts with it. */
  pendingCount(): number;
  /** Their bytes, each entry's once (`nestedDeletes`). */
  pendingBytes(): number;
  /** A queued entry that is not files-only has this path. */
  isPending(path: string): boolean;
  isPendingKey(key: string): boolean;
  /** The key is queued, or its files are being looked up to be. */
  isPendingOrLookingUp(key: string): boolean;
  browseDepth(): number;
  currentBrowse(): BrowseEntry | null;
}

function samePick(entry: PendingDelete, item: ScanItem): boolean {
  return (
    entry.key === scanItemKey(item) &&
    entry.name === item.name &&
    entry.path === item.path &&
    entry.sizeBytes === item.sizeBytes &&
    entry.scanItemId === item.id
  );
}

function withoutKeys<V>(map: ReadonlyMap<string, V>, drop: (key: string) => boolean): ReadonlyMap<string, V> {
  let next: Map<string, V> | null = null;
  for (const key of map.keys()) {
    if (!drop(key)) continue;
    next ??= new Map(map);
    next.delete(key);
  }
  return next ?? map;
}

/**
 * Queues a files-only entry with the paths of its folder's direct files, once they are looked up
 * and found to be the files its row showed. Otherwise the row is brought to what the folder holds
 * now and nothing is queued: the user picks again on figures that are true. An answer that comes
 * after the entry was unticked, the queue cleared or a run begun is dropped.
 */
function lookUpThenQueue(entry: PendingDelete): void {
  const ui = useUiStore.getState;
  const token = {};
  const errors = withoutKeys(ui().looseFilesErrors, (path) => path === entry.path);
  useUiStore.setState({
    looseFilesLookups: new Map(ui().looseFilesLookups).set(entry.key, token),
    looseFilesErrors: errors,
  });
  const current = () => ui().looseFilesLookups.get(entry.key) === token;
  const settle = () =>
    useUiStore.setState({ looseFilesLookups: withoutKeys(ui().looseFilesLookups, (key) => key === entry.key) });
  lookUpLooseFiles(entry.path, entry.fileCount, entry.sizeBytes).then(
    (found) => {
      if (!current()) return;
      settle();
      if (found.same) {
        ui().queueDelete({ ...entry, files: found.files, sizeBytes: found.sizeBytes });
        return;
      }
      const listing = ui().detailFolders.get(entry.path);
      if (listing) ui().applyFolderListing(entry.path, { ...listing, files: found.now });
    },
    (e) => {
      if (!current()) return;
      settle();
      useUiStore.setState({ looseFilesErrors: new Map(ui().looseFilesErrors).set(entry.path, errorText(e)) });
    },
  );
}

export const useUiStore = create<UiStore>()(
  frameBatched((set, get) => ({
    verdict: "Remove",
    type: "all",
    ageFilter: "2months",
    pendingDeletes: [],
    browseStack: [],
    listScrollTop: 0,
    confirmBusy: false,
    deleteJob: null,
    hiddenDeletePaths: new Set(),
    failedDeletes: [],
    failedOutcome: null,
    deleteOutcome: null,
    browseRevision: 0,
    detailInventories: new Map(),
    detailFolders: new Map(),
    looseFilesLookups: new Map(),
    looseFilesErrors: new Map(),

    setVerdict: (verdict) => set({ verdict }),
    setType: (type) => set({ type }),
    setAgeFilter: (ageFilter) => set({ ageFilter }),
    setListScrollTop: (listScrollTop) => set({ listScrollTop }),

    queueDelete: (entry) => get().queueDeletes([entry]),
    queueDeletes: (entries) => {
      const { pendingDeletes, isDeleting, looseFilesLookups } = get();
      if (isDeleting()) return;
      // Selecting thousands of rows at once must not compare each with the whole queue.
      const keys = new Set(pendingDeletes.map((queued) => queued.key));
      const paths = new Set(pendingDeletes.filter((queued) => !queued.filesOnly).map((queued) => queued.path));
      const added: PendingDelete[] = [];
      const lookUps: PendingDelete[] = [];
      for (const entry of entries) {
        if (keys.has(entry.key) || (!entry.filesOnly && paths.has(entry.path))) continue;
        keys.add(entry.key);
        if (entry.filesOnly && entry.files === undefined) {
          if (!looseFilesLookups.has(entry.key)) lookUps.push(entry);
          continue;
        }
        added.push(entry);
        if (!entry.filesOnly) paths.add(entry.path);
      }
      if (added.length > 0) set({ pendingDeletes: [...pendingDeletes, ...added] });
      for (const entry of lookUps) lookUpThenQueue(entry);
    },
    setPending: (entry, on) => (on ? get().queueDelete(entry) : get().removePending(entry.key)),
    togglePending: (entry) => get().setPending(entry, !get().isPendingOrLookingUp(entry.key)),
    removePending: (key) => get().removePendingKeys([key]),
    removePendingKeys: (keys) => {
      const { pendingDeletes, isDeleting, looseFilesLookups } = get();
      if (isDeleting()) return;
      const drop = new Set(keys);
      const next = pendingDeletes.filter((queued) => !drop.has(queued.key));
      if (next.length !== pendingDeletes.length) set({ pendingDeletes: next });
      // Unticked while its files were being looked up: the answer is dropped when it comes.
      const lookups = withoutKeys(looseFilesLookups, (key) => drop.has(key));
      if (lookups !== looseFilesLookups) set({ looseFilesLookups: lookups });
    },
    clearPending: () => {
      if (get().isDeleting()) return;
      set({ pendingDeletes: [], failedDeletes: [], failedOutcome: null, looseFilesLookups: new Map() });
    },
    dropPending: (values) => {
      const drop = new Set(values);
      const { pendingDeletes } = get();
      const next = pendingDeletes.filter((queued) => !drop.has(queued.path) && !drop.has(queued.key));
      if (next.length !== pendingDeletes.length) set({ pendingDeletes: next });
    },
    followResults: (find, unsettled) => {
      const { pendingDeletes, isDeleting } = get();
      if (isDeleting()) return;
      let changed = false;
      const keys = new Set<string>();
      const next: PendingDelete[] = [];
      for (const entry of pendingDeletes) {
        let kept = entry;
        if (entry.scanItemId !== undefined) {
          // A scan item's key is its category, a colon and its id.
          const category = entry.key.slice(0, entry.key.indexOf(":")) as Category;
          const item = find({ category, id: entry.scanItemId, path: entry.path });
          if (item === undefined ? !unsettled.has(category) : !item.isDeletable) {
            changed = true;
            continue;
          }
          if (item !== undefined && !samePick(entry, item)) {
            kept = {
              ...entry,
              key: scanItemKey(item),
              name: item.name,
              path: item.path,
              sizeBytes: item.sizeBytes,
              scanItemId: item.id,
            };
            changed = true;
          }
        }
        // Two picks that turned out to be one item count once.
        if (keys.has(kept.key)) {
          changed = true;
          continue;
        }
        keys.add(kept.key);
        next.push(kept);
      }
      if (changed) set({ pendingDeletes: next });
    },
    hidePendingForDelete: () => {
      const hidden = new Set(get().hiddenDeletePaths);
      for (const queued of get().pendingDeletes) hidden.add(queued.filesOnly ? queued.key : queued.path);
      set({ hiddenDeletePaths: hidden });
    },
    revealDeletePaths: (values) => {
      const current = get().hiddenDeletePaths;
      let hidden: Set<string> | null = null;
      for (const value of values) {
        if (!current.has(value)) continue;
        hidden ??= new Set(current);
        hidden.delete(value);
      }
      if (hidden) set({ hiddenDeletePaths: hidden });
    },
    setFailedDeletes: (failedDeletes, outcome) =>
      set({ failedDeletes, failedOutcome: failedDeletes.length > 0 ? (outcome ?? null) : null }),
    clearFailedDeletes: () => set({ failedDeletes: [], failedOutcome: null }),
    setConfirmBusy: (confirmBusy) => set({ confirmBusy }),

    beginDeleteJob: (mode = "permanent") => {
      const { pendingDeletes, pendingBytes, pendingCount } = get();
      set({
        failedDeletes: [],
        failedOutcome: null,
        // A look-up still out would queue its files after the run; the run takes the queue as it is.
        looseFilesLookups: new Map(),
        deleteJob: {
          items: [...pendingDeletes],
          totalCount: pendingCount(),
          totalBytes: pendingBytes(),
          completed: 0,
          bytesDeleted: 0,
          // The first path sent: an entry inside another queued one goes with it, unnamed.
          currentPath: nestedDeletes(pendingDeletes).outer[0]?.path ?? "",
          status: "running",
          failedCount: 0,
          mode,
        },
      });
    },
    applyDeleteProgress: (progress) => {
      const job = get().deleteJob;
      if (!job) return;
      set({
        deleteJob: {
          ...job,
          completed: progress.completed,
          bytesDeleted: progress.bytesDeleted,
          currentPath: progress.currentPath,
          totalCount: progress.total > 0 ? progress.total : job.totalCount,
          totalBytes: progress.totalBytes > 0 ? progress.totalBytes : job.totalBytes,
        },
      });
    },
    finishDeleteJob: (failedCount = 0, ended) => {
      const job = get().deleteJob;
      if (!job) return null;
      set(ended ? { deleteJob: null, deleteOutcome: { mode: job.mode, ...ended } } : { deleteJob: null });
      return { ...job, status: "done", failedCount };
    },

    pushBrowse: (entry) => set({ browseStack: [...get().browseStack, entry] }),
    popBrowse: () => {
      const stack = get().browseStack;
      if (stack.length > 0) set({ browseStack: stack.slice(0, -1) });
    },
    bumpBrowse: () => set({ browseRevision: get().browseRevision + 1 }),
    applyStoreInventory: (path, result) =>
      set({ detailInventories: new Map(get().detailInventories).set(path, result) }),
    applyFolderListing: (path, listing) => set({ detailFolders: new Map(get().detailFolders).set(path, listing) }),
    dropDetailPaths: (paths) => {
      let { detailInventories, detailFolders } = get();
      for (const path of paths) {
        const below = `${path}/`;
        const slash = path.lastIndexOf("/");
        const parent = slash > 0 ? path.slice(0, slash) : null;
        const atOrBelow = (key: string) => key === path || key.startsWith(below);
        detailInventories = withoutKeys(detailInventories, atOrBelow);
        detailFolders = withoutKeys(detailFolders, (key) => atOrBelow(key) || key === parent);
      }
      const before = get();
      if (detailInventories !== before.detailInventories || detailFolders !== before.detailFolders) {
        set({ detailInventories, detailFolders });
      }
    },

    isDeleting: () => get().deleteJob?.status === "running",
    pendingCount: () => nestedDeletes(get().pendingDeletes).outer.length,
    pendingBytes: () => nestedDeletes(get().pendingDeletes).outer.reduce((sum, queued) => sum + queued.sizeBytes, 0),
    isPending: (path) => get().pendingDeletes.some((queued) => !queued.filesOnly && queued.path === path),
    isPendingKey: (key) => get().pendingDeletes.some((queued) => queued.key === key),
    isPendingOrLookingUp: (key) => get().looseFilesLookups.has(key) || get().isPendingKey(key),
    browseDepth: () => get().browseStack.length,
    currentBrowse: () => get().browseStack.at(-1) ?? null,
  })),
);
