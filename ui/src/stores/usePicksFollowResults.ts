import { useEffect } from "react";
import { findSameItem, useScanStore } from "./scanStore";
import { useUiStore } from "./uiStore";

/**
 * Keeps the picks following the results while the component is mounted: whenever the results
 * change, a picked item counts as the results now hold it (`followResults`), and so do the delete
 * bar and the confirmation.
 */
export function usePicksFollowResults(): void {
  useEffect(() => {
    const follow = () => useUiStore.getState().followResults(findSameItem, useScanStore.getState().unsettled);
    const stopResults = useScanStore.subscribe((state, previous) => {
      if (state.items !== previous.items || state.unsettled !== previous.unsettled) follow();
    });
    // The queue stays as it is while a deletion runs; what the results did meanwhile counts once
    // it has ended (an item it kept, measured again).
    const stopDeletion = useUiStore.subscribe((state, previous) => {
      if (previous.deleteJob !== null && state.deleteJob === null) follow();
    });
    follow();
    return () => {
      stopResults();
      stopDeletion();
    };
  }, []);
}
