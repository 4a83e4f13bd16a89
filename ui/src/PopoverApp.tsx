import { StatusHeader } from "./header/StatusHeader";
import { useAppConfigSync, useCachedScanHydration, useScanEvents } from "./stores";

/** The root component: the window's regions, which the views fill. */
export function PopoverApp() {
  // The order matters: subscriptions first, so that the cached results and the events meet in
  // the stores as the back end sent them; then the configuration exchange.
  useScanEvents();
  useCachedScanHydration();
  useAppConfigSync();
  return (
    <div className="popover">
      <StatusHeader />
      <main className="popover-main" />
    </div>
  );
}
