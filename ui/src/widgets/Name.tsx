export interface NameProps {
  /** A file or folder name, or a path: data, not the page's own text. */
  text: string;
  className?: string;
  title?: string;
}

// The explicit bidirectional formatting characters: embeddings, overrides, isolates and marks.
const bidiControls = /([\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069])/;

/**
 * A name as it is, isolated from the text around it, so a bidirectional control in it (U+202E)
 * reorders nothing outside it, and its own first strong letter sets its direction. Each control
 * in it is isolated on its own too, so it turns nothing inside the name either: "invoice‮fdp.exe"
 * reads as stored, not as "invoiceexe.pdf". The text itself is unchanged.
 */
export function Name({ text, className, title }: NameProps) {
  const parts = bidiControls.test(text) ? text.split(bidiControls) : [text];
  return (
    <bdi dir="auto" className={className} title={title}>
      {parts.length === 1 ? text : parts.map((part, i) => (i % 2 === 1 ? <bdi key={i}>{part}</bdi> : part))}
    </bdi>
  );
}
