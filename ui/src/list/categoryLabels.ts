import type { TypeFilter } from "../stores";

/** What each category, and the Type filter's "all", is called on screen. */
export const categoryLabels: Readonly<Record<TypeFilter, string>> = {
  all: "All",
  Dotfiles: "Dotfiles",
  DevCache: "Dev cache",
  DormantApps: "Unused apps",
  AppSupport: "App Support",
  DeveloperTools: "Developer",
  DevStores: "Dev stores",
  SystemCache: "System cache",
  Browser: "Browser",
  Backups: "Backups",
  LargeFiles: "Large files",
  Downloads: "Downloads",
  Trash: "Trash",
};
