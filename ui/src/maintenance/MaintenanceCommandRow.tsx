import { LoaderCircle } from "lucide-react";
import { useState } from "react";
import { useRequestGeneration } from "../bridge";
import type { MaintenanceCommand, MaintenanceResult, StoreKind } from "../records";
import { UiButton } from "../widgets/UiButton";
import { MaintenanceConfirm } from "./MaintenanceConfirm";
import { runKey, useMaintenanceRun, useMaintenanceRuns } from "./maintenanceRuns";

export interface MaintenanceCommandRowProps {
  storeKind: StoreKind;
  /** The store root the command runs in. */
  storePath: string;
  command: MaintenanceCommand;
}

/** The command line as the store tool would be called: the command, then its arguments. */
export function commandLine(command: Pick<MaintenanceCommand, "command" | "args">): string {
  return [command.command, ...command.args].join(" ");
}

/** The result's one-line summary: outcome, duration and exit code. */
export function resultSummary(result: MaintenanceResult): string {
  const outcome = result.exitCode === 0 ? "Succeeded" : "Failed";
  return `${outcome} in ${result.durationMs}ms (exit ${result.exitCode})`;
}

/**
 * One maintenance command with its "Run" button, its confirmation and its last result. The run
 * itself is the page's (`useMaintenanceRuns`), so a command still running shows as running
 * whenever its view is shown again.
 */
export function MaintenanceCommandRow({ storeKind, storePath, command }: MaintenanceCommandRowProps) {
  const requests = useRequestGeneration();
  const [confirming, setConfirming] = useState(false);
  const key = runKey(storeKind, storePath, command.id);
  const { running, error, result } = useMaintenanceRun(key);

  const run = () => {
    const request = requests.begin();
    void useMaintenanceRuns
      .getState()
      .run(storeKind, storePath, command.id)
      .then((reply) => {
        if (requests.isCurrent(request) && reply?.exitCode === 0) setConfirming(false);
      });
  };

  return (
    <div className="maintenance-row">
      <div className="maintenance-row-main">
        <div className="maintenance-row-text">
          <div className="maintenance-label">{command.label}</div>
          <div className="maintenance-description muted">{command.description}</div>
          <code className="maintenance-command-line">{commandLine(command)}</code>
        </div>
        <UiButton
          variant={command.destructive ? "destructive" : "outline"}
          size="sm"
          disabled={running}
          onClick={() => (command.confirm ? setConfirming(true) : run())}
        >
          {running && <LoaderCircle size={12} className="spin" aria-hidden="true" />}
          {running ? "Running…" : "Run"}
        </UiButton>
      </div>
      {error !== null && <p className="item-error">{error}</p>}
      {result !== null && (
        <details className="maintenance-result">
          <summary>{resultSummary(result)}</summary>
          {result.stdout !== "" && <pre className="maintenance-output">{result.stdout}</pre>}
          {result.stderr !== "" && <pre className="maintenance-output maintenance-stderr">{result.stderr}</pre>}
        </details>
      )}
      {confirming && (
        <MaintenanceConfirm
          command={command}
          running={running}
          onRun={run}
          onCancel={() => {
            setConfirming(false);
            useMaintenanceRuns.getState().clearError(key);
          }}
          onDismiss={() => setConfirming(false)}
        />
      )}
    </div>
  );
}
