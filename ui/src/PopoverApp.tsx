import { DeleteBar } from "./deletion";
import { DetailHost, useListScrollMemory } from "./detail";
import { FilterBar } from "./filters";
import { StatusHeader } from "./header/StatusHeader";
import { keepRowInView, ResultsList, useGlobalKeys } from "./list";
import { useViewFocus } from "./shell/useViewFocus";
import { useAppConfigSync, usePicksFollowResults, useScanEvents, useUiStore } from "./stores";

/** The root component: the window's regions, which the views fill. */
export function PopoverApp() {
  // The subscriptions are asked for first; the stored results follow once they are in place.
  useScanEvents();
  usePicksFollowResults();
  useGlobalKeys();
  useAppConfigSync();
  const browsing = useUiStore((state) => state.browseStack.length > 0);
  const listRegion = useListScrollMemory<HTMLDivElement>();
  useViewFocus();
  return (
    <div className="popover">
      <StatusHeader />
      <main className="popover-main">
        <FilterBar />
        {/* Focusable from script only: the focus falls back here when the list has no rows. */}
        <div className="popover-list" ref={listRegion} hidden={browsing} tabIndex={-1}>
          <ResultsList />
        </div>
        {browsing && (
          <div className="popover-list browse-host" ref={keepRowInView} tabIndex={-1}>
            <DetailHost />
          </div>
        )}
        <DeleteBar />
      </main>
    </div>
  );
}
