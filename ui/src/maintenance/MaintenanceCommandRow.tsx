import { LoaderCircle } from "lucide-react";
import { useRef, useState } from "react";
import { errorText, useRequestGeneration } from "../bridge";
import { runMaintenanceCommand } from "../bridge/commands";
import type { MaintenanceCommand, MaintenanceResult, StoreKind } from "../records";
import { useUiStore } from "../stores";
import { UiButton } from "../widgets/UiButton";
import { MaintenanceConfirm } from "./MaintenanceConfirm";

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

/** One maintenance command with its "Run" button, its confirmation and its last result. */
export function MaintenanceCommandRow({ storeKind, storePath, command }: MaintenanceCommandRowProps) {
  const requests = useRequestGeneration();
  const [confirming, setConfirming] = useState(false);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<MaintenanceResult | null>(null);
  // A second press before the disabled button is drawn must not send the command twice.
  const inFlight = useRef(false);

  const run = () => {
    if (inFlight.current) return;
    inFlight.current = true;
    const request = requests.begin();
    setError(null);
    setRunning(true);
    runMaintenanceCommand(storeKind, command.id, storePath).then(
      (reply) => {
        if (!requests.isCurrent(request)) return;
        inFlight.current = false;
        setResult(reply);
        if (reply.exitCode === 0) {
          setConfirming(false);
          useUiStore.getState().bumpBrowse();
        } else {
          setError(`Exited with code ${reply.exitCode}.`);
        }
        setRunning(false);
      },
      (e) => {
        if (!requests.isCurrent(request)) return;
        inFlight.current = false;
        setError(errorText(e));
        setRunning(false);
      },
    );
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
            setError(null);
          }}
          onDismiss={() => setConfirming(false)}
        />
      )}
    </div>
  );
}
