import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const css = readFileSync(new URL("./palette.css", import.meta.url), "utf8");

function properties(block: string): Map<string, string> {
  const found = new Map<string, string>();
  for (const m of block.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) found.set(m[1], m[2].trim());
  return found;
}

const lightStart = css.indexOf("@media (prefers-color-scheme: light)");
const dark = properties(css.slice(0, lightStart));
const light = properties(css.slice(lightStart));

describe("palettes", () => {
  it("every custom property of the light palette exists in the dark one, and the other way round", () => {
    expect(lightStart).toBeGreaterThan(0);
    expect(dark.size).toBe(33);
    expect([...light.keys()].filter((k) => !dark.has(k))).toEqual([]);
    expect([...dark.keys()].filter((k) => !light.has(k))).toEqual([]);
  });

  it("the light palette changes every colour but the tooltip and button text", () => {
    const same = [...light].filter(([k, v]) => dark.get(k) === v).map(([k]) => k);
    expect(same.sort()).toEqual(["--btn-fg", "--tooltip-fg"]);
    expect(light.get("--tooltip-fg")).toBe("#f5f5f7");
  });
});
