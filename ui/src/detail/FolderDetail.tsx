import { useMemo } from "react";
import { formatBytes, formatCount, formatFileCount } from "../format/format";
import {
  actionsColumn,
  listedEntryKey,
  OffGridColumnHeader,
  rowForLooseFiles,
  rowFromEntry,
  rowFromSubfolder,
  selectColumn,
} from "../list";
import { MaintenanceSection, NativeCleanerSection } from "../maintenance";
import type { BrowserKind, ScanItem, StoreEntry } from "../records";
import { looseFilesKey, useScanStore, useUiStore, type BrowseEntry } from "../stores";
import { cx } from "../widgets/classes";
import { onTabListKeyDown } from "../widgets/tabKeys";
import { UiButton } from "../widgets/UiButton";
import { FolderListHead, SizeColumnHeader, UnshownColumnHeader } from "./DetailCells";
import { DetailHead } from "./DetailHead";
import { DetailSpinner } from "./DetailSpinner";
import { clearColumn, EntryRow } from "./EntryRow";
import { FolderRow } from "./FolderRow";
import { LooseFilesRow } from "./LooseFilesRow";
import { useDetailSelection } from "./useDetailSelection";
import { useFolderFetch } from "./useFolderFetch";
import { useKeyedState } from "./useKeyedState";
import { useMaintenanceCommands } from "./useMaintenanceCommands";
import { folderViewKind } from "./viewKind";
import { withLooseFilesRow, type FolderSectionLine } from "./withLooseFilesRow";

type Tab = "maintenance" | "manual";

/** The top entry of the browse stack as a store, browser or folder view. */
export function FolderDetail() {
  const entry = useUiStore((state) => state.browseStack.at(-1) ?? null);
  return entry ? <FolderView entry={entry} /> : null;
}

function FolderView({ entry }: { entry: BrowseEntry }) {
  const { path, itemId } = entry;
  // Looked up afresh at every rendering: a re-scan may drop the item or give it a new id.
  const item = useScanStore((state) => state.items.find((candidate) => candidate.id === itemId));
  const kind = folderViewKind(item, path);
  const { loading, error: fetchError } = useFolderFetch(path, kind);
  const lookUpError = useUiStore((state) => state.looseFilesErrors.get(path) ?? null);
  const error = fetchError ?? lookUpError;
  const inventory = useUiStore((state) => (kind === "folder" ? undefined : state.detailInventories.get(path)));
  const listing = useUiStore((state) => state.detailFolders.get(path));
  const hidden = useUiStore((state) => state.hiddenDeletePaths);
  const storeKind = kind === "store" ? (item?.storeKind ?? null) : null;
  const commands = useMaintenanceCommands(storeKind);
  const [tab, setTab] = useKeyedState<Tab>(path, "maintenance");
  const [expanded, setExpanded] = useKeyedState(path, false);

  const entries = useMemo(
    () => (inventory?.entries ?? []).filter((shown) => !hidden.has(shown.path)),
    [inventory, hidden],
  );
  const lines = useMemo(() => {
    const folders = (listing?.folders ?? []).filter((folder) => !hidden.has(folder.path));
    const files = listing?.files && !hidden.has(looseFilesKey(path)) ? listing.files : null;
    return withLooseFilesRow(folders, files);
  }, [listing, hidden, path]);
  const selectionRows = useMemo(
    () => [
      ...entries.map(rowFromEntry),
      ...lines.map((line) =>
        line.kind === "files"
          ? rowForLooseFiles(path, formatFileCount(line.count), line.sizeBytes, line.count)
          : rowFromSubfolder(line.folder),
      ),
    ],
    [entries, lines, path],
  );
  useDetailSelection(selectionRows);

  const cached = listing !== undefined && (kind === "folder" || inventory !== undefined);
  const spinning = loading && !cached;
  const hasCommands = storeKind !== null && commands.length > 0;
  const manual = !hasCommands || tab === "manual";
  const browserKind = kind === "browser" ? (item?.browserKind ?? undefined) : undefined;

  return (
    <div className="browse-view">
      <DetailHead entry={entry} />
      {kind !== "folder" && item?.description && <p className="browse-description muted">{item.description}</p>}
      {hasCommands && !spinning && <BrowseTabs tab={tab} onChange={setTab} />}
      {spinning && <DetailSpinner />}
      {error !== null && <p className="item-error">{error}</p>}
      {hasCommands && !spinning && tab === "maintenance" && (
        <>
          <FolderSizeLine item={item} />
          <MaintenanceSection storeKind={storeKind} storePath={path} commands={commands} />
        </>
      )}
      {browserKind && !spinning && (
        <>
          <FolderSizeLine item={item} />
          <NativeCleanerSection kind={browserKind} />
        </>
      )}
      {kind !== "folder" && !spinning && manual && (
        <InventorySection
          title={kind === "browser" ? "Profiles" : "Remove"}
          entries={entries}
          itemId={itemId}
          browserKind={browserKind}
          expanded={expanded}
          onToggle={() => setExpanded(!expanded)}
        />
      )}
      {!spinning && manual && <FolderSection path={path} itemId={itemId} lines={lines} only={kind === "folder"} />}
    </div>
  );
}

function BrowseTabs({ tab, onChange }: { tab: Tab; onChange: (tab: Tab) => void }) {
  const tabs: [Tab, string][] = [
    ["maintenance", "Maintenance"],
    ["manual", "Manual"],
  ];
  return (
    <div
      className="filter-tabs browse-tabs"
      role="tablist"
      aria-label="Browse mode"
      onKeyDown={(event) =>
        onTabListKeyDown(
          event,
          tabs.map(([value]) => value),
          tab,
          onChange,
        )
      }
    >
      {tabs.map(([value, label]) => (
        <button
          key={value}
          type="button"
          role="tab"
          aria-selected={tab === value}
          tabIndex={tab === value ? 0 : -1}
          className={cx(tab === value && "is-active")}
          onClick={() => onChange(value)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

function FolderSizeLine({ item }: { item: ScanItem | undefined }) {
  if (!item || item.sizeBytes <= 0) return null;
  return <p className="browse-size">{`This folder: ${formatBytes(item.sizeBytes)}`}</p>;
}

interface InventorySectionProps {
  title: string;
  entries: readonly StoreEntry[];
  itemId: string;
  browserKind?: BrowserKind;
  expanded: boolean;
  onToggle: () => void;
}

function InventorySection({ title, entries, itemId, browserKind, expanded, onToggle }: InventorySectionProps) {
  const unused = entries.filter((shown) => shown.verdict === "Remove" && shown.isDeletable);
  const removeUnused = () =>
    useUiStore
      .getState()
      .queueDeletes(
        unused.map((shown) => ({ key: shown.id, name: shown.name, path: shown.path, sizeBytes: shown.sizeBytes })),
      );
  return (
    <section className={cx("browse-section browse-remove", expanded && "is-expanded")}>
      <div className="browse-section-head">
        <h3 className="browse-section-title">{title}</h3>
        {unused.length > 0 && (
          <UiButton variant="destructive" size="sm" onClick={removeUnused}>
            {`Remove unused (${formatCount(unused.length)})`}
          </UiButton>
        )}
      </div>
      {entries.length === 0 ? (
        <div className="browse-empty muted">Nothing marked Remove.</div>
      ) : (
        <>
          <div className="browse-section-body" role="grid" aria-multiselectable="true" aria-label={title}>
            <div className="item-table-head" role="row">
              <OffGridColumnHeader name={selectColumn} />
              <span role="columnheader">Name</span>
              <UnshownColumnHeader name="Type" />
              <span role="columnheader">Verdict</span>
              <span role="columnheader">Used</span>
              <SizeColumnHeader />
              <OffGridColumnHeader name={actionsColumn} />
              {browserKind && <OffGridColumnHeader name={clearColumn} />}
            </div>
            {entries.map((shown) => (
              <EntryRow key={shown.path} row={shown} itemId={itemId} browserKind={browserKind} />
            ))}
          </div>
          <UiButton variant="ghost" size="sm" className="browse-more" onClick={onToggle}>
            {expanded ? "Show less" : "Show more"}
          </UiButton>
        </>
      )}
    </section>
  );
}

interface FolderSectionProps {
  path: string;
  itemId: string;
  lines: readonly FolderSectionLine[];
  /** A plain folder view: the section is the whole view and has no title. */
  only: boolean;
}

function FolderSection({ path, itemId, lines, only }: FolderSectionProps) {
  return (
    <section className={cx("browse-section browse-physical", only && "is-only")}>
      {!only && (
        <div className="browse-section-head">
          <h3 className="browse-section-title">Folders</h3>
        </div>
      )}
      {lines.length === 0 ? (
        <div className="browse-empty muted">Empty</div>
      ) : (
        <div className="browse-section-body" role="grid" aria-multiselectable="true" aria-label="Folders">
          <FolderListHead />
          {lines.map((line) =>
            line.kind === "files" ? (
              <LooseFilesRow
                key={looseFilesKey(path)}
                dirPath={path}
                itemId={itemId}
                name={formatFileCount(line.count)}
                sizeBytes={line.sizeBytes}
                count={line.count}
              />
            ) : (
              <FolderRow key={listedEntryKey(line.folder)} row={line.folder} itemId={itemId} />
            ),
          )}
        </div>
      )}
    </section>
  );
}
