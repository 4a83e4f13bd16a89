// The homes the flows run on: a developer's home in miniature, every file and folder 200 days
// old so that the default filters (Remove, used 2 months ago or more) show its findings.
import { join } from "node:path";
import { age, writeFile } from "./world.mjs";

/** How many loose files the pnpm store's folder holds: more than one page of 20. */
export const storeLooseFiles = 25;

/**
 * Fills the world's home: a node project and a Rust project with their dependency and build
 * folders (the first a Review finding, the second a Remove one), an old installer in Downloads,
 * a pnpm store (two store versions, and loose files in its folder), and one old file in the
 * Trash. Returns the paths the flows look at.
 */
export function developerHome(world) {
  const home = world.home;
  const paths = {
    webModules: join(home, "code", "web", "node_modules"),
    apiTarget: join(home, "code", "api", "target"),
    downloads: join(home, "Downloads"),
    pnpm: join(home, ".local", "share", "pnpm"),
    trashed: join(world.trash, "files", "old-build.log"),
  };
  writeFile(join(home, "code", "web", "package.json"), '{"name":"web","version":"1.0.0"}');
  writeFile(join(paths.webModules, "left-pad", "index.js"), 40_000);
  writeFile(join(paths.webModules, "react", "index.js"), 1_500_000);
  writeFile(join(home, "code", "api", "Cargo.toml"), 100);
  writeFile(join(paths.apiTarget, "debug", "api"), 2_000_000);
  writeFile(join(paths.downloads, "installer-2023.dmg"), 3_000_000);
  writeFile(join(paths.pnpm, "store", "v3", "files", "00", "pkg-a"), 300_000);
  writeFile(join(paths.pnpm, "store", "v10", "files", "00", "pkg-b"), 500_000);
  for (let i = 0; i < storeLooseFiles; i++) {
    writeFile(join(paths.pnpm, `fetch-${String(i).padStart(2, "0")}.log`), 1000 + i * 100);
  }
  age(home, 200);
  writeFile(paths.trashed, 700_000);
  writeFile(
    join(world.trash, "info", "old-build.log.trashinfo"),
    `[Trash Info]\nPath=${join(home, "old-build.log")}\nDeletionDate=2024-01-05T10:00:00\n`,
  );
  age(world.trash, 200);
  return paths;
}
