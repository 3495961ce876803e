// A small line drawing for each connection status kind.
import type { StatusKind } from "../connections/status";

const MARKS: Record<StatusKind, string> = {
  unknown: "M6 6h.01",
  checking: "M6 3.5v2.5l1.6 1",
  connected: "M4 6.2l1.4 1.4L8.2 4.6",
  "needs-login": "M5 4.5l1.5 1.5L5 7.5M6.5 6H3.5M8.5 3.5v5",
  "needs-credentials": "M6 3.6v3M6 8.3h.01",
  error: "M4.4 4.4l3.2 3.2M7.6 4.4L4.4 7.6",
};

export function StatusGlyph({ kind, label, className = "size-3" }: { kind: StatusKind; label?: string; className?: string }) {
  return (
    <svg
      viewBox="0 0 12 12"
      className={`status-glyph shrink-0 ${className}`}
      data-status={kind}
      role={label ? "img" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
    >
      <circle cx="6" cy="6" r="5" strokeDasharray={kind === "unknown" ? "1.6 1.6" : undefined} />
      <path d={MARKS[kind]} />
    </svg>
  );
}
