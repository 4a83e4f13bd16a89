/** The class the document's root carries while the system prefers a light appearance. */
export const lightSchemeClass = "scheme-light";

const lightQuery = "(prefers-color-scheme: light)";

/**
 * Keeps `root`'s scheme class in step with the system's appearance, from now on (the light
 * palette hangs on the class). Returns the function that stops following.
 */
export function followColorScheme(root: HTMLElement, view: Window = window): () => void {
  const media = view.matchMedia(lightQuery);
  const apply = () => root.classList.toggle(lightSchemeClass, media.matches);
  apply();
  media.addEventListener("change", apply);
  return () => media.removeEventListener("change", apply);
}
