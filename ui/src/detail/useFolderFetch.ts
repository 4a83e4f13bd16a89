import { useEffect, useState } from "react";
import { errorText, useRequestGeneration } from "../bridge";
import { listBrowserProfiles, listStoreEntries, listSubfolders } from "../bridge/commands";
import { useUiStore } from "../stores";
import type { FolderViewKind } from "./viewKind";

export interface FolderFetch {
  /** Some call of the current fetch has not replied, and none has failed. */
  loading: boolean;
  /** The first failure of the current fetch. */
  error: string | null;
}

interface FetchState {
  key: string;
  settled: boolean;
  error: string | null;
}

/**
 * Fetches a folder view's data into the interface's caches: the inventory (store and browser
 * views) and the listing of `path`, side by side, again whenever the path, the view kind or the
 * browse revision changes. A reply for an earlier path, kind or revision, or one that comes after
 * the view has gone, is dropped without touching the caches: a listing asked for before a deletion
 * would otherwise bring the deleted rows back.
 */
export function useFolderFetch(path: string, kind: FolderViewKind): FolderFetch {
  const revision = useUiStore((state) => state.browseRevision);
  const requests = useRequestGeneration();
  const key = `${kind}\n${revision}\n${path}`;
  const [state, setState] = useState<FetchState>({ key, settled: false, error: null });
  let current = state;
  if (state.key !== key) {
    // A new fetch starts with no error and unsettled, from this very rendering on.
    current = { key, settled: false, error: null };
    setState(current);
  }

  useEffect(() => {
    const request = requests.begin();
    const live = () => requests.isCurrent(request);
    const fetchKey = `${kind}\n${revision}\n${path}`;
    const calls: Promise<void>[] = [];
    if (kind !== "folder") {
      const inventory = kind === "store" ? listStoreEntries(path) : listBrowserProfiles(path);
      calls.push(
        inventory.then((result) => {
          if (live()) useUiStore.getState().applyStoreInventory(path, result);
        }),
      );
    }
    calls.push(
      listSubfolders(path).then((listing) => {
        if (live()) useUiStore.getState().applyFolderListing(path, listing);
      }),
    );
    // Settled when every call has replied, or at the first failure; a reply after that failure
    // is still stored.
    Promise.all(calls).then(
      () => {
        if (live()) setState((s) => (s.key === fetchKey ? { ...s, settled: true } : s));
      },
      (e) => {
        if (live()) setState({ key: fetchKey, settled: true, error: errorText(e) });
      },
    );
  }, [path, kind, revision, requests]);

  return { loading: !current.settled, error: current.error };
}
