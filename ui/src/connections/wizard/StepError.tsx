// A failure of the step's own buttons, under the step, in room kept for it.
import { StatusRoom } from "../../ui/StatusRoom";
import type { Wizard } from "./useWizard";

export function StepError({ w }: { w: Wizard }) {
  return (
    <StatusRoom lines={3}>
      {w.phase.kind === "error" && (
        <p role="alert" className="whitespace-pre-wrap text-error">
          {w.phase.message}
        </p>
      )}
    </StatusRoom>
  );
}
