import { LoaderCircle } from "lucide-react";

/** Shown in place of a view's sections while it has nothing cached to show. */
export function DetailSpinner() {
  return (
    <div className="item-empty item-collecting">
      <LoaderCircle size={22} className="spin" aria-hidden="true" />
    </div>
  );
}
