import { describe, expect, it } from "vitest";
import { releaseNoteLine } from "./releaseNoteLine";

const pair = "\u{1F680}"; // two UTF-16 code units

describe("releaseNoteLine", () => {
  it.each<[string, string | null | undefined, string | null]>([
    ["absent", undefined, null],
    ["null", null, null],
    ["empty", "", null],
    ["white space only", "  \n\t\n ", null],
    ["only headings", "# v1.2.0\n## Changes\n###", null],
    ["heading, blank, bullet", "## What's new\n\n- Faster scans of node_modules", "Faster scans of node_modules"],
    ["star bullet and the blanks after it", "*   Smaller icon  ", "Smaller icon"],
    ["a bullet without a blank", "-Fixed", "Fixed"],
    ["only one bullet goes", "- - nested", "- nested"],
    ["first line taken as it is", "Plain first line\n- second", "Plain first line"],
    ["the body is trimmed first, so a leading indent goes", "   - Indented first bullet", "Indented first bullet"],
    ["an indented bullet below the first line keeps its bullet", "# Notes\n   - Indented bullet", "- Indented bullet"],
    ["an indented hash is not a heading", "# Notes\n  # not a heading", "# not a heading"],
    ["blank lines with carriage returns are skipped", "# Notes\r\n\r\nFixed the meter\r\n", "Fixed the meter"],
    ["exactly 80 stays whole", "x".repeat(80), "x".repeat(80)],
    ["81 is cut", "y".repeat(81), `${"y".repeat(77)}…`],
    ["100 is cut to 77 and the ellipsis", `- ${"z".repeat(100)}`, `${"z".repeat(77)}…`],
    ["a pair ending at unit 77 stays whole", `${"a".repeat(75)}${pair}${"b".repeat(10)}`, `${"a".repeat(75)}${pair}…`],
    ["a pair across the cut is left out whole", `${"a".repeat(76)}${pair}${"b".repeat(10)}`, `${"a".repeat(76)}…`],
  ])("%s", (_name, body, line) => {
    expect(releaseNoteLine(body)).toBe(line);
  });

  it("never leaves a lone surrogate at the cut", () => {
    for (let lead = 70; lead < 80; lead++) {
      const line = releaseNoteLine(`${"a".repeat(lead)}${pair.repeat(10)}`)!;
      expect(line.endsWith("…")).toBe(true);
      expect(line.slice(0, -1)).not.toMatch(/[\uD800-\uDBFF]$/);
      expect(line.length).toBeLessThanOrEqual(78);
    }
  });
});
