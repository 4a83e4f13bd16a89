import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const css = readFileSync(new URL("./palette.css", import.meta.url), "utf8");

function properties(block: string): Map<string, string> {
  const found = new Map<string, string>();
  for (const m of block.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) found.set(m[1], m[2].trim());
  return found;
}

// One spelling per colour: "rgba(1, 2, 3, .5)" and "rgba(1,2,3,0.50)" are the same value.
function canonical(colour: string): string {
  const text = colour.toLowerCase().replace(/\s+/g, "");
  const rgba = /^rgba\((.*)\)$/.exec(text);
  return rgba ? `rgba(${rgba[1].split(",").map(Number).join(",")})` : text;
}

const lightStart = css.indexOf(":root.scheme-light");
const dark = properties(css.slice(0, lightStart));
const light = properties(css.slice(lightStart));

// [property, dark value, light value]
const table: [string, string, string][] = [
  ["--bg", "rgba(28, 28, 30, .84)", "rgba(246, 246, 247, .78)"],
  ["--bg-elevated", "#2c2c2e", "#ffffff"],
  ["--border", "rgba(255, 255, 255, .1)", "rgba(0, 0, 0, .1)"],
  ["--text", "#f5f5f7", "#1c1c1e"],
  ["--muted", "#8e8e93", "#6e6e73"],
  ["--accent", "#d1d1d6", "#3a3a3c"],
  ["--accent-deep", "#3a3a3c", "#1c1c1e"],
  ["--danger", "#fb7185", "#d70015"],
  ["--warn", "#fbbf24", "#c93400"],
  ["--ui-field-bg", "rgba(255, 255, 255, .08)", "rgba(255, 255, 255, .62)"],
  ["--ui-field-border", "rgba(255, 255, 255, .12)", "rgba(0, 0, 0, .12)"],
  ["--ui-btn-outline-bg", "rgba(255, 255, 255, .06)", "rgba(255, 255, 255, .5)"],
  ["--item-bg", "rgba(255, 255, 255, .045)", "rgba(255, 255, 255, .42)"],
  ["--item-hover", "rgba(255, 255, 255, .08)", "rgba(255, 255, 255, .62)"],
  ["--hairline", "rgba(255, 255, 255, .08)", "rgba(0, 0, 0, .08)"],
  ["--highlight", "rgba(255, 255, 255, .14)", "rgba(0, 0, 0, .08)"],
  ["--overlay", "rgba(0, 0, 0, .45)", "rgba(0, 0, 0, .28)"],
  ["--meter-track", "rgba(255, 255, 255, .1)", "rgba(0, 0, 0, .08)"],
  ["--meter-used", "#636366", "#8e8e93"],
  ["--meter-available", "rgba(142, 142, 147, .22)", "rgba(142, 142, 147, .28)"],
  ["--hit-hover", "rgba(255, 255, 255, .18)", "rgba(0, 0, 0, .08)"],
  ["--tooltip-bg", "#2c2c2e", "#1c1c1e"],
  ["--tooltip-fg", "#f5f5f7", "#f5f5f7"],
  ["--badge-bg", "rgba(255, 255, 255, .1)", "rgba(0, 0, 0, .06)"],
  ["--badge-fg", "#d1d1d6", "#3a3a3c"],
  ["--badge-remove-bg", "rgba(248, 113, 113, .2)", "rgba(255, 59, 48, .12)"],
  ["--badge-remove-fg", "#fca5a5", "#d70015"],
  ["--badge-review-bg", "rgba(251, 191, 36, .18)", "rgba(255, 149, 0, .14)"],
  ["--badge-review-fg", "#fcd34d", "#c93400"],
  ["--badge-keep-bg", "rgba(52, 211, 153, .16)", "rgba(52, 199, 89, .14)"],
  ["--badge-keep-fg", "#6ee7b7", "#248a3d"],
  ["--btn-fg", "#f5f5f7", "#f5f5f7"],
  ["--scrollbar", "#636366", "#c7c7cc"],
];

describe("palettes", () => {
  it("hold exactly the table's properties, dark by default and light under the light scheme class", () => {
    expect(lightStart).toBeGreaterThan(0);
    expect([...dark.keys()].sort()).toEqual(table.map(([name]) => name).sort());
    expect([...light.keys()].sort()).toEqual(table.map(([name]) => name).sort());
  });

  it.each(table)("%s is %s in the dark palette and %s in the light one", (name, darkValue, lightValue) => {
    expect(canonical(dark.get(name) ?? "")).toBe(canonical(darkValue));
    expect(canonical(light.get(name) ?? "")).toBe(canonical(lightValue));
  });
});
