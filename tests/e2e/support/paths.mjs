import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const repoDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
export const uiDir = join(repoDir, "ui");
/** The built page: scripts/test builds it before everything else. */
export const distDir = join(uiDir, "dist");
