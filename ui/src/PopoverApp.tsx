import { DeleteBar } from "./deletion";
import { DetailHost, useListScrollMemory } from "./detail";
import { FilterBar } from "./filters";
import { StatusHeader } from "./header/StatusHeader";
import { ResultsList, useGlobalKeys } from "./list";
import { useAppConfigSync, useCachedScanHydration, useScanEvents, useUiStore } from "./stores";

/** The root component: the window's regions, which the views fill. */
export function PopoverApp() {
  // The order matters: subscriptions first, so that the cached results and the events meet in
  // the stores as the back end sent them; then the configuration exchange.
  useScanEvents();
  useCachedScanHydration();
  useGlobalKeys();
  useAppConfigSync();
  const browsing = useUiStore((state) => state.browseStack.length > 0);
  const listRegion = useListScrollMemory<HTMLDivElement>();
  return (
    <div className="popover">
      <StatusHeader />
      <main className="popover-main">
        <FilterBar />
        <div className="popover-list" ref={listRegion} hidden={browsing}>
          <ResultsList />
        </div>
        {browsing && (
          <div className="popover-list browse-host">
            <DetailHost />
          </div>
        )}
        <DeleteBar />
      </main>
    </div>
  );
}
