/** Error texts that mean another program holds the file open. */
export const inUsePattern = /resource busy|ebusy|in use|being used|file is busy|os error 16|device or resource busy/i;

/** The line a failed deletion shows under its name: "In use", the trimmed text, or a fallback. */
export function failureReason(error: string): string {
  if (inUsePattern.test(error)) return "In use";
  const trimmed = error.trim();
  return trimmed === "" ? "Couldn't delete" : trimmed;
}
