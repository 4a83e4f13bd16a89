import { useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { cx } from "./classes";

export interface MeterSegment {
  key: string;
  /** Percent of the bar's width. */
  pct: number;
  /** The segment's colour: "used", "reclaim", "available", "danger" or another tone of the stylesheet. */
  tone: string;
  tip?: { label: string; value: string };
}

/** The least width of a segment with a tip whose share is above 0 and below 2 %, so it can be hovered. */
export const meterMinTipWidthPx = 8;

interface Shown extends MeterSegment {
  share: number;
}

function segmentStyle(segment: Shown): CSSProperties {
  const style: CSSProperties = { width: `${Math.min(segment.share, 100)}%` };
  if (segment.tip && segment.share < 2) style.minWidth = `${meterMinTipWidthPx}px`;
  return style;
}

/**
 * A segment's tooltip, above its centre; moved sideways as far as needed to stay within the
 * meter, so that a thin segment at either end does not get its tip cut off by the window. The
 * arrow keeps pointing at the segment.
 */
function MeterTooltip({ text }: { text: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const tip = ref.current;
    const meter = tip?.closest(".meter-wrap");
    if (!tip || !meter) return;
    const t = tip.getBoundingClientRect();
    const m = meter.getBoundingClientRect();
    const shift = t.left < m.left ? m.left - t.left : t.right > m.right ? m.right - t.right : 0;
    tip.style.setProperty("--tip-shift", `${shift}px`);
  }, []);
  return (
    <div ref={ref} className="meter-tooltip" role="tooltip">
      {text}
    </div>
  );
}

/** The segmented bar: one segment per share, with tooltips for the segments that carry a tip. */
export function Meter({
  segments,
  className,
  label,
}: {
  segments: MeterSegment[];
  className?: string;
  /** The meter's name for assistive technology. */
  label?: string;
}) {
  const [hovered, setHovered] = useState<string | null>(null);
  const shown: Shown[] = segments
    .map((s) => ({ ...s, share: Number.isFinite(s.pct) && s.pct > 0 ? s.pct : 0 }))
    .filter((s) => s.share > 0);
  const filled = shown.filter((s) => s.tone !== "available").reduce((sum, s) => sum + s.share, 0);
  const hasTips = shown.some((s) => s.tip);

  return (
    <div
      className={cx("meter-wrap", className)}
      role="meter"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(Math.min(filled, 100))}
      data-drag-region={hasTips ? "false" : undefined}
    >
      <div className="meter">
        {shown.map((s) => (
          <div key={s.key} className={cx("meter-seg", `meter-seg-${s.tone}`)} style={segmentStyle(s)} />
        ))}
      </div>
      {hasTips && (
        <div className="meter-hits">
          {shown.map((s) => (
            <div
              key={s.key}
              className={cx("meter-hit", s.tip && "has-tip", s.tip && hovered === s.key && "is-hovered")}
              style={segmentStyle(s)}
              onPointerEnter={s.tip ? () => setHovered(s.key) : undefined}
              onPointerLeave={s.tip ? () => setHovered((h) => (h === s.key ? null : h)) : undefined}
            >
              {s.tip && hovered === s.key && <MeterTooltip text={`${s.tip.label} ${s.tip.value}`} />}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
