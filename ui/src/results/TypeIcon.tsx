// A small icon per column type family; its accessible label is the type.
import { Binary, Calendar, CalendarClock, CircleHelp, FileText, Hash, Timer, Type, type LucideIcon } from "lucide-react";

const ICONS: Record<string, LucideIcon> = {
  number: Hash, text: Type, date: Calendar, timestamp: CalendarClock,
  interval: Timer, lob: FileText, binary: Binary, other: CircleHelp,
};

export function TypeIcon({ family, label }: { family: string; label: string }) {
  const Icon = ICONS[family] ?? CircleHelp;
  return <Icon role="img" aria-label={label} className="size-3 shrink-0 text-faint" />;
}
