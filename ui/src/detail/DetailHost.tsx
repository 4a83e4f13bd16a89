import { useUiStore } from "../stores";
import { FilesDetail } from "./FilesDetail";
import { FolderDetail } from "./FolderDetail";

/** The view of the browse stack's top entry; nothing while the stack is empty. */
export function DetailHost() {
  const kind = useUiStore((state) => state.browseStack.at(-1)?.kind ?? null);
  if (kind === null) return null;
  return kind === "files" ? <FilesDetail /> : <FolderDetail />;
}
