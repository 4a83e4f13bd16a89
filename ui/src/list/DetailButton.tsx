import { ChevronRight } from "lucide-react";
import { UiButton } from "../widgets/UiButton";

export interface DetailButtonProps {
  name: string;
  /** The size as shown, already formatted. */
  size: string;
  onOpen: () => void;
  tabIndex?: number;
}

/** Opens a row's detail view; it repeats the size, whose place it takes on the focused row. */
export function DetailButton({ name, size, onOpen, tabIndex }: DetailButtonProps) {
  return (
    <UiButton
      type="button"
      variant="ghost"
      size="sm"
      className="item-open"
      // The name begins with what the button shows, so that a spoken command finds it.
      aria-label={`${size} Detail of ${name}`}
      tabIndex={tabIndex}
      onClick={(event) => {
        event.stopPropagation();
        onOpen();
      }}
    >
      <span className="item-open-size">{size}</span>
      <span>Detail</span>
      <ChevronRight size={14} aria-hidden="true" />
    </UiButton>
  );
}
