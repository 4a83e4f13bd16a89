// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { TypeFilter } from "../stores";
import { CategoryIcon } from "./CategoryIcon";
import { categoryLabels } from "./categoryLabels";

describe("CategoryIcon", () => {
  it.each<[TypeFilter, string, string]>([
    ["Dotfiles", "Dotfiles", "file-code"],
    ["DevCache", "Dev cache", "folder-cog"],
    ["DormantApps", "Unused apps", "app-window"],
    ["AppSupport", "App Support", "folder-open"],
    ["DeveloperTools", "Developer", "terminal"],
    ["DevStores", "Dev stores", "warehouse"],
    ["SystemCache", "System cache", "hard-drive"],
    ["Browser", "Browser", "globe"],
    ["Backups", "Backups", "archive"],
    ["LargeFiles", "Large files", "file-box"],
    ["Downloads", "Downloads", "download"],
    ["Trash", "Trash", "trash-2"],
    ["all", "All", "layers"],
  ])(
    "%s is called %s and drawn as %s: a line icon in the text colour, hidden from assistive technology",
    (category, label, icon) => {
      expect(categoryLabels[category]).toBe(label);
      const { container } = render(<CategoryIcon category={category} />);
      const svg = container.querySelector("svg")!;
      expect(svg).toHaveClass(`lucide-${icon}`);
      expect([svg.getAttribute("width"), svg.getAttribute("height")]).toEqual(["14", "14"]);
      expect(svg).toHaveAttribute("stroke", "currentColor");
      expect(svg).toHaveAttribute("stroke-width", "2");
      expect(svg).toHaveAttribute("fill", "none");
      expect(svg).toHaveAttribute("aria-hidden", "true");
    },
  );
});
