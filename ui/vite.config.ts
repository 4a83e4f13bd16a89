/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// The native side embeds dist/ and serves it from its own scheme, so the build must stay one page,
// one module script and one stylesheet with content-hashed names; anything more fails the build.
function onePage(): Plugin {
  return {
    name: "brindle-one-page",
    apply: "build",
    generateBundle(_options, bundle) {
      const assets = Object.keys(bundle).filter((name) => name.startsWith("assets/"));
      const scripts = assets.filter((name) => name.endsWith(".js"));
      const styles = assets.filter((name) => name.endsWith(".css"));
      if (scripts.length !== 1 || styles.length !== 1 || assets.length !== 2) {
        this.error(`the page must build to one script and one stylesheet, not: ${assets.join(", ")}`);
      }
    },
  };
}

export default defineConfig({
  plugins: [react(), onePage()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    reportCompressedSize: false,
  },
  server: { port: 1420, strictPort: true },
  test: {
    // Plain logic runs in Node; the files that render say "@vitest-environment jsdom".
    environment: "node",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    css: false,
    // Rendering tests take a few hundred milliseconds alone; on a machine busy with native
    // builds the same test can take seconds, which says nothing about the page.
    testTimeout: 30_000,
  },
});
