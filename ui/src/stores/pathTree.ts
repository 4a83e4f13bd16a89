/** Each path above `path`, nearest first, by whole components ("/a/b/c" gives "/a/b", then "/a"). */
export function* foldersAbove(path: string): Generator<string> {
  for (let slash = path.lastIndexOf("/"); slash > 0; slash = path.lastIndexOf("/", slash - 1)) {
    yield path.slice(0, slash);
  }
}

/** Whether `path` or a folder above it (by whole components) is in `paths`. */
export function atOrUnderAny(path: string, paths: ReadonlySet<string>): boolean {
  if (paths.has(path)) return true;
  for (const above of foldersAbove(path)) {
    if (paths.has(above)) return true;
  }
  return false;
}
