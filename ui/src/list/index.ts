// The result list and the row parts, row builders and selection that the detail views share.
export { CategoryIcon } from "./CategoryIcon";
export { actionsColumn, OffGridColumnHeader, selectColumn } from "./ColumnHeaders";
export { categoryLabels } from "./categoryLabels";
export { DetailButton, type DetailButtonProps } from "./DetailButton";
export { FocusableRow, type FocusableRowProps } from "./FocusableRow";
export { ItemRow } from "./ItemRow";
export { keepRowInView } from "./keepRowInView";
export { ListRow, type ListRowProps } from "./ListRow";
export { ResultsList } from "./ResultsList";
export { RowCheckbox, rowCheckboxId, type RowCheckboxProps } from "./RowCheckbox";
export {
  listedEntryKey,
  pendingFromRow,
  rowForLooseFiles,
  rowFromEntry,
  rowFromFile,
  rowFromScanItem,
  rowFromSubfolder,
  type SelectionRow,
} from "./rows";
export { ScanItemCells } from "./ScanItemCells";
export {
  SelectionController,
  keysBetween,
  queuedKeySet,
  selectionController,
  useIsQueued,
  useSelection,
  type RowRevealer,
  type SelectionState,
} from "./SelectionController";
export { TrashRow } from "./TrashRow";
export { useGlobalKeys } from "./useGlobalKeys";
export { rowsOfItems, visibleItems, type ListFilters } from "./visibleItems";
