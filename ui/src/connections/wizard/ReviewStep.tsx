// Last step: the setup of the instance (report objects, table catalog).
import { Check } from "lucide-react";
import { BUTTON } from "../form/Modal";
import { StepError } from "./StepError";
import type { Wizard } from "./useWizard";

type Task = {
  title: string;
  required: boolean;
  button: string;
  description: string;
  done: boolean;
  locked: boolean;
  action: () => void;
};

function tasks(w: Wizard): Task[] {
  const list: Task[] = [];
  if (w.spec.hasCatalogObjects)
    list.push({
      title: "Create Velisto objects", required: true, button: "Create", done: w.objectsExist, locked: false,
      description: w.objectsExist
        ? "Velisto objects — already on this pod."
        : "Uploads the report and data model into your personal catalog folder. SQL can't run without them.",
      action: () => void w.createObjects(),
    });
  if (w.spec.hasMetadata) {
    const locked = w.spec.hasCatalogObjects && !w.objectsExist;
    list.push({
      title: "Load table metadata", required: false, button: "Load", done: false, locked,
      description: locked
        ? "Unlocks once the objects exist — it's read through them."
        : w.tableCount !== null
          ? `${w.tableCount.toLocaleString()} tables loaded — autocomplete is ready.`
          : "Shared by every connection to this instance, so you load it once, not per connection.",
      action: () => void w.loadMetadata(),
    });
  }
  return list;
}

export function ReviewStep({ w }: { w: Wizard }) {
  const list = tasks(w);
  if (list.length === 0)
    return (
      <section className="flex flex-col gap-2">
        <h3 className="font-semibold">Review</h3>
        <p className="text-muted">Nothing to install — this connection is ready to use the moment it's saved.</p>
        <StepError w={w} />
      </section>
    );
  return (
    <section className="flex flex-col gap-2">
      <h3 className="font-semibold">Set up the instance</h3>
      <ol className="flex flex-col gap-2">
        {list.map((t, i) => (
          <li key={t.title} aria-label={t.title} className="flex items-start gap-2 rounded border border-line p-2">
            <span className={`flex size-5 shrink-0 items-center justify-center rounded-full border ${t.locked ? "border-dashed border-faint text-faint" : "border-line"}`}>
              {i + 1}
            </span>
            <div className="flex min-w-0 flex-1 flex-col gap-0.5">
              <span className="flex items-center gap-2 font-semibold">
                {t.title}
                <span className="rounded bg-raised px-1 text-[10px] font-normal text-muted">{t.required ? "required" : "optional"}</span>
              </span>
              <span className="text-muted">{t.description}</span>
            </div>
            {t.done ? (
              <Check aria-label="Done" className="size-4 text-ok" />
            ) : (
              <button type="button" className={BUTTON} disabled={t.locked || w.busy} onClick={t.action}>
                {t.button}
              </button>
            )}
          </li>
        ))}
      </ol>
      <StepError w={w} />
    </section>
  );
}
