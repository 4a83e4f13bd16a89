import {
  AppWindow,
  Archive,
  Download,
  FileBox,
  FileCode,
  FolderCog,
  FolderOpen,
  Globe,
  HardDrive,
  Layers,
  Terminal,
  Trash2,
  Warehouse,
  type LucideIcon,
} from "lucide-react";
import type { TypeFilter } from "../stores";

const icons: Readonly<Record<TypeFilter, LucideIcon>> = {
  all: Layers,
  Dotfiles: FileCode,
  DevCache: FolderCog,
  DormantApps: AppWindow,
  AppSupport: FolderOpen,
  DeveloperTools: Terminal,
  DevStores: Warehouse,
  SystemCache: HardDrive,
  Browser: Globe,
  Backups: Archive,
  LargeFiles: FileBox,
  Downloads: Download,
  Trash: Trash2,
};

/** A category's line icon in the text colour, hidden from assistive technology; 14 px unless told. */
export function CategoryIcon({
  category,
  size = 14,
  className,
}: {
  category: TypeFilter;
  size?: number;
  className?: string;
}) {
  const Icon = icons[category] ?? Layers;
  return <Icon size={size} strokeWidth={2} color="currentColor" className={className} aria-hidden="true" />;
}
