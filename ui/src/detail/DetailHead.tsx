import { ArrowLeft } from "lucide-react";
import type { BrowseEntry } from "../stores";
import { useUiStore } from "../stores";
import { Name } from "../widgets/Name";
import { UiButton } from "../widgets/UiButton";
import { OpenInFinderButton } from "./OpenInFinderButton";

/** The head of every detail view: Back, the title, the path and its Finder button. */
export function DetailHead({ entry }: { entry: BrowseEntry }) {
  return (
    <header className="browse-head">
      <div className="browse-top">
        <UiButton variant="ghost" size="sm" className="browse-back" onClick={() => useUiStore.getState().popBrowse()}>
          <ArrowLeft size={16} aria-hidden="true" />
          Back
        </UiButton>
        <h2 className="browse-title" title={entry.name}>
          <Name text={entry.name} />
        </h2>
      </div>
      <div className="browse-path-line">
        <Name className="browse-path" text={entry.path} />
        {/* A new path starts the button afresh: no error or late reply of the last one. */}
        <OpenInFinderButton key={entry.path} path={entry.path} />
      </div>
    </header>
  );
}
