import { openPrivacySettings } from "../bridge/commands";
import { UiButton } from "../widgets/UiButton";

const openSettings = () => {
  // Fired and forgotten: the notice stays until the next check answers.
  openPrivacySettings().catch(() => {});
};

/** The prompt shown while the application lacks Full Disk Access. */
export function FullDiskAccessNotice() {
  return (
    <div className="status-fda">
      <span>Full Disk Access needed for some folders.</span>
      <UiButton variant="outline" size="sm" onClick={openSettings}>
        Open Settings
      </UiButton>
    </div>
  );
}
