// First step: what the connection reaches.
import { KindHelp } from "../form/fields";
import { KindIcon } from "../panel/KindIcon";
import { CONNECTION_KINDS } from "../kinds";
import type { Wizard } from "./useWizard";

export function KindStep({ w }: { w: Wizard }) {
  return (
    <section className="flex flex-col gap-2">
      <h3 className="font-semibold">What are you connecting to?</h3>
      <div role="radiogroup" aria-label="Kind" className="grid grid-cols-3 gap-2">
        {CONNECTION_KINDS.map((spec) => (
          <div key={spec.kind} className="relative">
            <button
              type="button"
              role="radio"
              aria-checked={w.form.kind === spec.kind}
              aria-label={spec.label}
              className="flex h-full w-full flex-col gap-1 rounded border border-line p-2 text-left aria-checked:border-accent aria-checked:bg-accent/10"
              onClick={() => w.chooseKind(spec.kind)}
            >
              <KindIcon kind={spec.kind} className="size-4" />
              <span className="font-semibold">{spec.label}</span>
              <span className="text-[11px] text-muted">{spec.description}</span>
            </button>
            <span className="absolute top-1 right-1">
              <KindHelp spec={spec} />
            </span>
          </div>
        ))}
      </div>
    </section>
  );
}
