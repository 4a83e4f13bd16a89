import { useEffect, useState } from "react";
import { errorText, useRequestGeneration } from "../bridge";
import { listMaintenanceCommands } from "../bridge/commands";
import type { MaintenanceCommand, StoreKind } from "../records";

const none: readonly MaintenanceCommand[] = [];

/**
 * The maintenance commands of a store view's kind, asked for each time the kind is set (each
 * time a store view is entered) and never cached; empty without a kind, until the reply, and
 * after a failure. A reply for an earlier kind, or after the view has gone, is dropped.
 */
export function useMaintenanceCommands(storeKind: StoreKind | null): readonly MaintenanceCommand[] {
  const requests = useRequestGeneration();
  const [held, setHeld] = useState<{ kind: StoreKind | null; commands: readonly MaintenanceCommand[] }>({
    kind: storeKind,
    commands: none,
  });
  let commands = held.commands;
  if (held.kind !== storeKind) {
    commands = none;
    setHeld({ kind: storeKind, commands: none });
  }

  useEffect(() => {
    if (storeKind === null) {
      requests.invalidate();
      return;
    }
    const request = requests.begin();
    listMaintenanceCommands(storeKind).then(
      (list) => {
        if (requests.isCurrent(request)) setHeld({ kind: storeKind, commands: list });
      },
      (e) => {
        // The view shows as one without commands; nothing is shown to the user.
        if (requests.isCurrent(request)) console.error(`list maintenance commands: ${errorText(e)}`);
      },
    );
  }, [storeKind, requests]);

  return commands;
}
