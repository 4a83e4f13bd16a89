// The drill-down: the views of the browse stack's top entry (a package store's inventory, a
// browser's profiles, a folder's subfolders and files), their rows and their Finder button.
export { DetailHost } from "./DetailHost";
export { EntryRow, type EntryRowProps } from "./EntryRow";
export { FileRow } from "./FileRow";
export { FilesDetail, filesPageSize } from "./FilesDetail";
export { FolderDetail } from "./FolderDetail";
export { FolderRow, type FolderRowProps } from "./FolderRow";
export { LooseFilesRow, type LooseFilesRowProps } from "./LooseFilesRow";
export { OpenInFinderButton } from "./OpenInFinderButton";
export { useListScrollMemory } from "./useListScrollMemory";
export { folderViewKind, type FolderViewKind } from "./viewKind";
export { withLooseFilesRow, type FolderSectionLine } from "./withLooseFilesRow";
