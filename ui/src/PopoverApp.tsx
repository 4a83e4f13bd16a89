/** The root component: the window's regions, which the views fill. */
export function PopoverApp() {
  return (
    <div className="popover">
      <header className="status-header" data-drag-region="true" />
      <main className="popover-main" />
    </div>
  );
}
