// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { MemoryTransport } from "../bridge";
import type { MaintenanceCommand, MaintenanceResult } from "../records";
import { useUiStore } from "../stores";
import { settle } from "../test/settle";
import { deferred, endMemoryBridge, startWithMemoryBridge } from "../test/fixtures";
import { commandLine, MaintenanceCommandRow } from "./MaintenanceCommandRow";
import { MaintenanceSection } from "./MaintenanceSection";

const storePath = "/home/u/.cargo/registry";
const clean: MaintenanceCommand = {
  id: "cargo-clean",
  label: "Clean registry",
  description: "Removes downloaded crates no project needs.",
  command: "cargo",
  args: ["cache", "--autoclean"],
  confirm: false,
  destructive: false,
};
const result = (exitCode: number, fields: Partial<MaintenanceResult> = {}): MaintenanceResult => ({
  commandId: clean.id,
  exitCode,
  stdout: "",
  stderr: "",
  durationMs: 42,
  ...fields,
});

let bridge: MemoryTransport;
beforeEach(() => {
  bridge = startWithMemoryBridge();
});
afterEach(() => endMemoryBridge());

const revision = () => useUiStore.getState().browseRevision;
const runButton = () => screen.getByRole("button", { name: /^(Run|Running…)$/ });

function renderRow(command: MaintenanceCommand = clean) {
  return render(<MaintenanceCommandRow storeKind="cargo" storePath={storePath} command={command} />);
}

describe("MaintenanceCommandRow", () => {
  it.each([
    [["store", "prune"], "pnpm store prune"],
    [[], "pnpm"],
  ])("shows the command line %j without a trailing blank", (args, line) => {
    expect(commandLine({ command: "pnpm", args })).toBe(line);
  });

  it("exit 0: a Succeeded summary with the output, and the open view fetches again", async () => {
    bridge.reply("run_maintenance_command", result(0, { stdout: "Removed 12 crates", stderr: "warning: slow" }));
    renderRow();
    expect(screen.getByText("cargo cache --autoclean")).toBeInTheDocument();
    await userEvent.click(runButton());
    await settle();
    expect(bridge.callsOf("run_maintenance_command")[0].args).toEqual({
      storeKind: "cargo",
      commandId: "cargo-clean",
      storePath,
    });
    expect(document.querySelector(".maintenance-result summary")).toHaveTextContent("Succeeded in 42ms (exit 0)");
    expect(document.querySelector(".maintenance-result")).not.toHaveAttribute("open");
    expect(screen.getByText("Removed 12 crates").tagName).toBe("PRE");
    expect(screen.getByText("warning: slow")).toHaveClass("maintenance-stderr");
    expect(document.querySelector(".item-error")).toBeNull();
    expect(revision()).toBe(1);
  });

  it("another exit code: the error line, a Failed summary, no refresh", async () => {
    bridge.reply("run_maintenance_command", result(1));
    renderRow();
    await userEvent.click(runButton());
    await settle();
    expect(document.querySelector(".item-error")).toHaveTextContent(/^Exited with code 1\.$/);
    expect(document.querySelector(".maintenance-result summary")?.textContent).toMatch(/^Failed in 42ms \(exit 1\)$/);
    expect(document.querySelectorAll(".maintenance-output")).toHaveLength(0);
    expect(revision()).toBe(0);
  });

  it("a rejection shows its text", async () => {
    bridge.fail("run_maintenance_command", "Unknown maintenance command: cargo-clean");
    renderRow();
    await userEvent.click(runButton());
    await settle();
    expect(document.querySelector(".item-error")).toHaveTextContent("Unknown maintenance command: cargo-clean");
    expect(document.querySelector(".maintenance-result")).toBeNull();
  });

  it("while it runs the button reads Running… and is disabled, and a second press sends nothing", async () => {
    const reply = deferred<MaintenanceResult>();
    bridge.reply("run_maintenance_command", () => reply.promise);
    renderRow({ ...clean, destructive: true });
    expect(runButton()).toHaveClass("ui-btn-destructive");
    await userEvent.click(runButton());
    expect(runButton()).toHaveTextContent("Running…");
    expect(runButton()).toBeDisabled();
    fireEvent.click(runButton());
    expect(bridge.callsOf("run_maintenance_command")).toHaveLength(1);
    await act(async () => reply.resolve(result(0)));
    await settle();
    expect(runButton()).toHaveTextContent("Run");
    expect(runButton()).toBeEnabled();
  });

  it("a run outlives its view: shown again while it runs it reads Running…, sends nothing more, then shows its outcome", async () => {
    const reply = deferred<MaintenanceResult>();
    bridge.reply("run_maintenance_command", () => reply.promise);
    const view = renderRow();
    await userEvent.click(runButton());
    // Back, and into the store's view again.
    view.unmount();
    const again = renderRow();
    expect(runButton()).toHaveTextContent("Running…");
    expect(runButton()).toBeDisabled();
    fireEvent.click(runButton());
    expect(bridge.callsOf("run_maintenance_command")).toHaveLength(1);
    // Gone again when the reply comes: the next view shows the outcome, and the open view fetches again.
    again.unmount();
    await act(async () => reply.resolve(result(0, { stdout: "done" })));
    await settle();
    expect(revision()).toBe(1);
    renderRow();
    expect(runButton()).toHaveTextContent("Run");
    expect(runButton()).toBeEnabled();
    expect(document.querySelector(".maintenance-result summary")).toHaveTextContent("Succeeded in 42ms (exit 0)");
  });

  it("runs are kept per store folder and command", async () => {
    const reply = deferred<MaintenanceResult>();
    bridge.reply("run_maintenance_command", () => reply.promise);
    const view = renderRow();
    await userEvent.click(runButton());
    view.unmount();
    const other = render(<MaintenanceCommandRow storeKind="cargo" storePath="/home/u/.cargo/git" command={clean} />);
    expect(runButton()).toHaveTextContent("Run");
    other.unmount();
    render(<MaintenanceCommandRow storeKind="cargo" storePath={storePath} command={{ ...clean, id: "cargo-gc" }} />);
    expect(runButton()).toHaveTextContent("Run");
    await act(async () => reply.resolve(result(1)));
  });

  it("asks first when the command says so: Cancel sends nothing and clears the error; the overlay keeps it", async () => {
    const confirmed = { ...clean, confirm: true, destructive: true };
    bridge.reply("run_maintenance_command", result(3));
    renderRow(confirmed);
    await userEvent.click(runButton());
    const dialog = screen.getByRole("alertdialog", { name: "Clean registry?" });
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(dialog).toHaveAccessibleDescription("Removes downloaded crates no project needs.");
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveFocus();
    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(bridge.callsOf("run_maintenance_command")).toHaveLength(0);

    // A failed run keeps the dialog open with the error beside the row.
    await userEvent.click(runButton());
    await userEvent.click(screen.getAllByRole("button", { name: "Run" }).at(-1)!);
    await settle();
    expect(screen.getByRole("alertdialog")).toBeInTheDocument();
    expect(document.querySelector(".item-error")).toHaveTextContent("Exited with code 3.");
    // A press on the overlay outside the panel closes it and keeps the text; Escape does nothing of its own.
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("alertdialog")).toBeInTheDocument();
    await userEvent.click(document.querySelector<HTMLElement>(".confirm-overlay")!);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(document.querySelector(".item-error")).toHaveTextContent("Exited with code 3.");

    // Cancel clears it.
    await userEvent.click(runButton());
    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(document.querySelector(".item-error")).toBeNull();
  });

  it("a confirmed run that exits with 0 closes the dialog", async () => {
    bridge.reply("run_maintenance_command", result(0));
    renderRow({ ...clean, confirm: true });
    await userEvent.click(runButton());
    await userEvent.click(screen.getAllByRole("button", { name: "Run" }).at(-1)!);
    await settle();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(revision()).toBe(1);
  });
});

describe("MaintenanceSection", () => {
  it("lists the commands in order, and shows nothing without any", () => {
    const second = { ...clean, id: "cargo-gc", label: "Collect garbage" };
    const { container, rerender } = render(
      <MaintenanceSection storeKind="cargo" storePath={storePath} commands={[clean, second]} />,
    );
    expect([...container.querySelectorAll(".maintenance-label")].map((e) => e.textContent)).toEqual([
      "Clean registry",
      "Collect garbage",
    ]);
    expect(container.querySelector(".browse-maintenance h3")).toHaveTextContent("Maintenance");
    rerender(<MaintenanceSection storeKind="cargo" storePath={storePath} commands={[]} />);
    expect(container).toBeEmptyDOMElement();
  });
});
