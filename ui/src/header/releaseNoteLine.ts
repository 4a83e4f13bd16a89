/** The longest note line shown whole, in UTF-16 code units. */
export const releaseNoteMaxLength = 80;
const cutLength = 77;

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;

/**
 * The line of a release's notes that the download label shows: the first line that is not blank
 * and not a heading, without its bullet, cut to 77 code units and "…" when longer than 80. The
 * cut never splits a surrogate pair. None when the notes have no such line.
 */
export function releaseNoteLine(body: string | null | undefined): string | null {
  if (!body || body.trim() === "") return null;
  // An indented "#" is not a heading; an indented bullet keeps its bullet.
  const line = body
    .trim()
    .split("\n")
    .find((l) => l.trim() !== "" && !l.startsWith("#"));
  if (line === undefined) return null;
  const text = line.replace(/^[-*]\s*/, "").trim();
  if (text.length <= releaseNoteMaxLength) return text;
  // Cutting after a high surrogate would leave half a character on screen.
  const cut = isHighSurrogate(text.charCodeAt(cutLength - 1)) ? cutLength - 1 : cutLength;
  return `${text.slice(0, cut)}…`;
}
