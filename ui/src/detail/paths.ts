/** The last component of a path, trailing separators ignored: "/a/Profile 2/" gives "Profile 2". */
export function lastPathComponent(path: string): string {
  const trimmed = path.replace(/\/+$/, "");
  if (trimmed === "") return path === "" ? "" : "/";
  return trimmed.slice(trimmed.lastIndexOf("/") + 1);
}
