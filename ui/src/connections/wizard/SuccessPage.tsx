// The wizard's last page, once the connection is created.
import { CheckCircle2 } from "lucide-react";
import type { Wizard } from "./useWizard";

/** What the instance now has, by what the kind installs. */
function closing(w: Wizard): string {
  const { spec } = w;
  if (!spec.hasCatalogObjects && !spec.hasMetadata) return `${spec.label} needs nothing installed on the instance.`;
  if (w.tableCount !== null)
    return spec.hasCatalogObjects
      ? "Velisto objects are installed and metadata is loaded — autocomplete is ready."
      : "Metadata is loaded — autocomplete is ready.";
  if (spec.hasCatalogObjects) return "Velisto objects are installed. You can load metadata any time from Edit.";
  return "No metadata loaded — you can load it any time from Edit.";
}

export function SuccessPage({ w }: { w: Wizard }) {
  return (
    <section className="flex flex-col items-center gap-2 py-4 text-center">
      <CheckCircle2 aria-hidden className="size-8 text-ok" />
      <h3 className="text-sm font-semibold">Connection created</h3>
      <p>{`${w.form.nickname} is saved and ready.`}</p>
      <p className="text-muted">{closing(w)}</p>
    </section>
  );
}
