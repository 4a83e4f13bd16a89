import { useEffect, useMemo, useRef, useState } from "react";
import { errorText, useRequestGeneration } from "../bridge";
import { listFolderFiles } from "../bridge/commands";
import { listedEntryKey, rowFromFile } from "../list";
import type { FolderFileEntry } from "../records";
import { useUiStore, type BrowseEntry } from "../stores";
import { UiButton } from "../widgets/UiButton";
import { FolderListHead } from "./DetailCells";
import { DetailHead } from "./DetailHead";
import { DetailSpinner } from "./DetailSpinner";
import { FileRow } from "./FileRow";
import { useDetailSelection } from "./useDetailSelection";

/** Files are fetched this many at a time. */
export const filesPageSize = 20;

/** The top entry of the browse stack: the direct files of its folder, page by page. */
export function FilesDetail() {
  const entry = useUiStore((state) => state.browseStack.at(-1) ?? null);
  return entry ? <FilesView entry={entry} /> : null;
}

interface FilesState {
  /** The path and revision the list was loaded for. */
  key: string;
  entries: readonly FolderFileEntry[];
  hasMore: boolean;
  error: string | null;
  loading: boolean;
  loadingMore: boolean;
}

function freshList(key: string): FilesState {
  return { key, entries: [], hasMore: false, error: null, loading: true, loadingMore: false };
}

function FilesView({ entry }: { entry: BrowseEntry }) {
  const { path } = entry;
  const revision = useUiStore((state) => state.browseRevision);
  const hidden = useUiStore((state) => state.hiddenDeletePaths);
  const requests = useRequestGeneration();
  const key = `${revision}\n${path}`;
  const [state, setState] = useState<FilesState>(() => freshList(key));
  let list = state;
  if (state.key !== key) {
    list = freshList(key);
    setState(list);
  }
  // The request of the list as it is now loaded: later pages belong to it and die with it.
  const listRequest = useRef(0);
  const pageInFlight = useRef(false);

  useEffect(() => {
    const request = requests.begin();
    listRequest.current = request;
    pageInFlight.current = false;
    const listKey = `${revision}\n${path}`;
    listFolderFiles(path, 0, filesPageSize).then(
      (page) => {
        if (!requests.isCurrent(request)) return;
        setState({ ...freshList(listKey), entries: page.entries, hasMore: page.hasMore, loading: false });
      },
      (e) => {
        if (!requests.isCurrent(request)) return;
        setState({ ...freshList(listKey), error: errorText(e), loading: false });
      },
    );
  }, [path, revision, requests]);

  const loadMore = () => {
    if (list.loading || !list.hasMore || pageInFlight.current) return;
    const request = listRequest.current;
    pageInFlight.current = true;
    setState((s) => ({ ...s, loadingMore: true, error: null }));
    // Hidden files count too: the offset is where the back end's order stands.
    listFolderFiles(path, list.entries.length, filesPageSize).then(
      (page) => {
        if (!requests.isCurrent(request)) return;
        pageInFlight.current = false;
        setState((s) => ({
          ...s,
          entries: [...s.entries, ...page.entries],
          hasMore: page.hasMore,
          loadingMore: false,
        }));
      },
      (e) => {
        if (!requests.isCurrent(request)) return;
        pageInFlight.current = false;
        setState((s) => ({ ...s, error: errorText(e), loadingMore: false }));
      },
    );
  };

  const shown = useMemo(() => list.entries.filter((file) => !hidden.has(file.path)), [list.entries, hidden]);
  const rows = useMemo(() => shown.map(rowFromFile), [shown]);
  useDetailSelection(rows);

  return (
    <div className="browse-view">
      <DetailHead entry={entry} />
      {list.loading && <DetailSpinner />}
      {list.error !== null && <p className="item-error">{list.error}</p>}
      {!list.loading && (
        <section className="browse-section browse-physical is-only">
          {shown.length === 0 ? (
            <div className="browse-empty muted">Empty</div>
          ) : (
            <div className="browse-section-body" role="grid" aria-multiselectable="true" aria-label="Files">
              <FolderListHead />
              {shown.map((file) => (
                <FileRow key={listedEntryKey(file)} row={file} />
              ))}
            </div>
          )}
          {list.hasMore && (
            <UiButton variant="ghost" size="sm" className="browse-more" disabled={list.loadingMore} onClick={loadMore}>
              {list.loadingMore ? "Loading…" : "Load more"}
            </UiButton>
          )}
        </section>
      )}
    </div>
  );
}
