// A world for one run of the application under test: a folder directly under the system's
// temporary folder holding the home, the XDG folders (the freedesktop Trash with them) and the
// stand-ins for the tools the back end runs, so that nothing it scans, deletes or runs is the
// user's. The loopback host refuses to start anywhere else.
import {
  chmodSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  realpathSync,
  rmSync,
  utimesSync,
  writeFileSync,
  existsSync,
  lstatSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

const day = 86400;

// A stand-in tool: records its working folder and arguments (NUL-separated, one file a run,
// named so that runs sort in order), then runs `body`.
function standIn(records, name, body) {
  return `#!/bin/sh
rec="${records}/${name}.$(date +%s%N).$$"
{ pwd -P; for a in "$@"; do printf '%s\\n' "$a"; done; } | tr '\\n' '\\0' > "$rec.part"
mv "$rec.part" "$rec"
${body}
`;
}

/**
 * Makes a world. `shell` is the body of the stand-in login shell (plain sh, after the run is
 * recorded); by default it prints a line and exits 0. `sessionBus` is the session bus to use
 * (the real window needs one for its status item); by default a socket in the world that
 * nothing listens on.
 */
export function makeWorld({ shell = 'echo "cleaned 3 packages"\nexit 0', sessionBus = null } = {}) {
  const root = mkdtempSync(join(realpathSync(tmpdir()), "brindle-e2e-"));
  writeFileSync(join(root, ".brindle-e2e-root"), "");
  const dirs = {};
  for (const name of ["home", "data", "config", "cache", "state", "bin", "records"]) {
    dirs[name] = join(root, name);
    mkdirSync(dirs[name]);
  }
  const tools = {
    // The file manager's stand-in for revealing an item; the session bus is none, so the
    // platform layer falls back to it.
    gio: "exit 0",
    ps: 'echo "bash"\necho "node"',
    // No Spotlight here.
    mdls: "exit 1",
    // The user is always active, so no background drain starts on its own.
    ioreg: "echo '    |   \"HIDIdleTime\" = 0'",
    shell,
  };
  for (const [name, body] of Object.entries(tools)) {
    const path = join(dirs.bin, name);
    writeFileSync(path, standIn(dirs.records, name, body));
    chmodSync(path, 0o755);
  }
  const noBus = `unix:path=${join(root, "no-bus")}`;
  const env = {
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_STATE_HOME: dirs.state,
    XDG_RUNTIME_DIR: root,
    PATH: `${dirs.bin}:/usr/bin:/bin`,
    SHELL: join(dirs.bin, "shell"),
    DBUS_SESSION_BUS_ADDRESS: sessionBus ?? noBus,
    LANG: "C.UTF-8",
    TMPDIR: realpathSync(tmpdir()),
  };
  for (const name of ["ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"]) {
    if (process.env[name] !== undefined) env[name] = process.env[name];
  }
  return {
    root,
    home: dirs.home,
    trash: join(dirs.data, "Trash"),
    dataDir: join(dirs.home, ".brindle"),
    env,
    /** A session bus address nothing listens on. */
    noBus,
    /** The runs of a stand-in tool: {cwd, args} each. */
    runs(name) {
      return readdirSync(dirs.records)
        .filter((file) => file.startsWith(`${name}.`) && !file.endsWith(".part"))
        .sort()
        .map((file) => {
          const [cwd, ...args] = readFileSync(join(dirs.records, file), "utf8").split("\0").slice(0, -1);
          return { cwd, args };
        });
    },
    remove() {
      // What a finished application started may still be writing there for a moment.
      rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
}

/** Writes a file of `size` bytes (made of "x"), or holding `text`, its folders first. */
export function writeFile(path, size = 0) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, typeof size === "string" ? size : Buffer.alloc(size, "x"));
}

/**
 * Sets the times of `path` and of everything below it `days` days back, deepest first (a
 * folder's own time moves when something inside it changes).
 */
export function age(path, days) {
  const when = Date.now() / 1000 - days * day;
  const visit = (p) => {
    const info = lstatSync(p);
    if (info.isDirectory()) for (const name of readdirSync(p)) visit(join(p, name));
    if (!info.isSymbolicLink()) utimesSync(p, when, when);
  };
  visit(path);
}

/** The names in a folder, sorted; empty when there is no folder. */
export function namesIn(path) {
  return existsSync(path) ? readdirSync(path).sort() : [];
}
