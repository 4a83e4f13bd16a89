import type { MaintenanceCommand, StoreKind } from "../records";
import { MaintenanceCommandRow } from "./MaintenanceCommandRow";

export interface MaintenanceSectionProps {
  storeKind: StoreKind;
  storePath: string;
  commands: readonly MaintenanceCommand[];
}

/** A package store's own cleaning commands; nothing when it has none. */
export function MaintenanceSection({ storeKind, storePath, commands }: MaintenanceSectionProps) {
  if (commands.length === 0) return null;
  return (
    <section className="browse-maintenance">
      <h3 className="browse-section-title">Maintenance</h3>
      {commands.map((command) => (
        // Keyed by id, so a running command and its last result outlive a refresh of the list.
        <MaintenanceCommandRow key={command.id} storeKind={storeKind} storePath={storePath} command={command} />
      ))}
    </section>
  );
}
