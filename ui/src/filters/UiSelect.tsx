// The interface's parts around the accessible select widget: a trigger with its chevron, a
// floating panel with scroll buttons, and options with a check mark, an icon and a hint.
import * as Select from "@radix-ui/react-select";
import { Check, ChevronDown, ChevronUp } from "lucide-react";
import { useEffect, type ComponentProps, type ReactNode } from "react";
import { cx } from "../widgets/classes";

/**
 * While the options are open the rest of the page is hidden from assistive technology; it is
 * made inert too, so that nothing hidden can still take the focus.
 */
function setPageInert(inert: boolean): void {
  const root = document.getElementById("root");
  if (root) root.inert = inert;
}

/** The select's state: its value and the handler of a choice. */
export function UiSelect({ onOpenChange, ...rest }: ComponentProps<typeof Select.Root>) {
  useEffect(() => () => setPageInert(false), []);
  return (
    <Select.Root
      {...rest}
      onOpenChange={(open) => {
        setPageInert(open);
        onOpenChange?.(open);
      }}
    />
  );
}

export interface UiSelectTriggerProps {
  className?: string;
  "aria-label"?: string;
  /** What the trigger shows for the selected value. */
  children: ReactNode;
}

/** The selected value followed by a downward chevron. */
export function UiSelectTrigger({ className, children, ...rest }: UiSelectTriggerProps) {
  return (
    <Select.Trigger className={cx("ui-select-trigger", className)} aria-label={rest["aria-label"]}>
      <Select.Value>
        <span className="ui-select-value">{children}</span>
      </Select.Value>
      <Select.Icon asChild>
        <ChevronDown size={16} className="ui-select-chevron" aria-hidden="true" />
      </Select.Icon>
    </Select.Trigger>
  );
}

/** The options' panel, beside the trigger (not over it), 6 px away and 12 px inside the window. */
export function UiSelectContent({ className, children }: { className?: string; children: ReactNode }) {
  return (
    <Select.Portal>
      <Select.Content
        className={cx("ui-select-content", className)}
        position="popper"
        sideOffset={6}
        collisionPadding={12}
      >
        <Select.ScrollUpButton className="ui-select-scroll-btn">
          <ChevronUp size={14} aria-hidden="true" />
        </Select.ScrollUpButton>
        <Select.Viewport className="ui-select-viewport">{children}</Select.Viewport>
        <Select.ScrollDownButton className="ui-select-scroll-btn">
          <ChevronDown size={14} aria-hidden="true" />
        </Select.ScrollDownButton>
      </Select.Content>
    </Select.Portal>
  );
}

export interface UiSelectItemProps {
  value: string;
  label: string;
  icon?: ReactNode;
  /** Shown at the right; part of the option's name, as everything it shows. */
  hint?: string;
}

/** One option: the check mark while selected, then the icon, the label and the hint. */
export function UiSelectItem({ value, label, icon, hint }: UiSelectItemProps) {
  return (
    // Named by all it shows: the select would name it by its label alone.
    <Select.Item
      value={value}
      className="ui-select-item"
      {...(hint === undefined ? {} : { "aria-labelledby": undefined, "aria-label": `${label} ${hint}` })}
    >
      <Select.ItemIndicator className="ui-select-item-indicator">
        <Check size={14} strokeWidth={2.5} aria-hidden="true" />
      </Select.ItemIndicator>
      {icon !== undefined && <span className="ui-select-item-icon">{icon}</span>}
      <Select.ItemText>{label}</Select.ItemText>
      {hint !== undefined && <span className="ui-select-item-hint">{hint}</span>}
    </Select.Item>
  );
}
