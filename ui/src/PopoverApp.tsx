import { DeleteBar } from "./deletion";
import { FilterBar } from "./filters";
import { StatusHeader } from "./header/StatusHeader";
import { ResultsList, useGlobalKeys } from "./list";
import { useAppConfigSync, useCachedScanHydration, useScanEvents } from "./stores";

/** The root component: the window's regions, which the views fill. */
export function PopoverApp() {
  // The order matters: subscriptions first, so that the cached results and the events meet in
  // the stores as the back end sent them; then the configuration exchange.
  useScanEvents();
  useCachedScanHydration();
  useGlobalKeys();
  useAppConfigSync();
  return (
    <div className="popover">
      <StatusHeader />
      <main className="popover-main">
        <FilterBar />
        <div className="popover-list">
          <ResultsList />
        </div>
        <DeleteBar />
      </main>
    </div>
  );
}
