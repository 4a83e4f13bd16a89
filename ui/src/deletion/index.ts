// The way out of the delete queue: the bar, its dialogs and the run; and the Trash row's emptying.
export { ConfirmDeleteDialog, type ConfirmDeleteDialogProps } from "./ConfirmDeleteDialog";
export { DeleteBar } from "./DeleteBar";
export { DeleteProgressPanel } from "./DeleteProgressPanel";
export { EmptyTrashControl } from "./EmptyTrashControl";
export { FailedDeletesDialog, type FailedDeletesDialogProps } from "./FailedDeletesDialog";
export { failureReason, inUsePattern } from "./failureReason";
export { runDeleteJob } from "./runDeleteJob";
export { runEmptyTrash } from "./runEmptyTrash";
