// One drawing per connection kind.
import { Cloud, Database, Workflow, type LucideIcon } from "lucide-react";
import type { ConnectionKind } from "../kinds";

const ICONS: Record<ConnectionKind, LucideIcon> = { fusion: Cloud, oic: Workflow, atp: Database };

export function KindIcon({ kind, className = "size-3.5" }: { kind: ConnectionKind; className?: string }) {
  const Icon = ICONS[kind];
  return <Icon aria-hidden className={className} />;
}
