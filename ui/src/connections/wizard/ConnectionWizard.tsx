// The new-connection wizard: kind, server and sign-in, options, review.
import { Check } from "lucide-react";
import { BUTTON, Modal, PRIMARY } from "../form/Modal";
import { canSignIn } from "../form/form";
import { kindDescription } from "../kinds";
import { KindStep } from "./KindStep";
import { OptionsStep } from "./OptionsStep";
import { ReviewStep } from "./ReviewStep";
import { ServerStep } from "./ServerStep";
import { SuccessPage } from "./SuccessPage";
import { STEPS, useWizard, type Wizard } from "./useWizard";

function StepBar({ w }: { w: Wizard }) {
  return (
    <ol aria-label="Steps" className="flex gap-1">
      {STEPS.map((name, i) => (
        <li key={name}>
          <button
            type="button"
            aria-current={i === w.step ? "step" : undefined}
            disabled={i > w.furthest || w.busy}
            className="flex items-center gap-1 rounded px-2 py-0.5 text-[11px] text-muted aria-[current=step]:bg-raised aria-[current=step]:text-fg disabled:opacity-40"
            onClick={() => w.goTo(i)}
          >
            <span className="flex size-4 items-center justify-center rounded-full border border-line">
              {i < w.furthest && i !== w.step ? <Check className="size-3" /> : i + 1}
            </span>
            {name}
          </button>
        </li>
      ))}
    </ol>
  );
}

function nextEnabled(w: Wizard): boolean {
  if (w.busy) return false;
  if (w.step !== 1) return true;
  return w.form.authType === "sso" ? canSignIn(w.form) : w.verified;
}

function Footer({ w }: { w: Wizard }) {
  return (
    <footer className="flex items-center justify-end gap-2">
      {w.step > 0 && (
        <button type="button" className={BUTTON} disabled={w.busy} onClick={() => w.goTo(w.step - 1)}>
          Back
        </button>
      )}
      {w.step === 1 && w.form.authType === "basic" && (
        <button type="button" className={BUTTON} disabled={w.busy || !canSignIn(w.form)} onClick={() => void w.test()}>
          Test Connection
        </button>
      )}
      {w.step < 3 ? (
        <button type="button" className={PRIMARY} disabled={!nextEnabled(w)} onClick={() => void w.next()}>
          Next
        </button>
      ) : (
        <button
          type="button"
          className={PRIMARY}
          disabled={w.busy || (w.spec.hasCatalogObjects && !w.objectsExist)}
          onClick={() => void w.finish()}
        >
          {w.phase.kind === "running" ? w.phase.label : "Create Connection"}
        </button>
      )}
    </footer>
  );
}

// The last page's one button, where Next and Create Connection were.
function DoneFooter({ onDone }: { onDone: () => void }) {
  return (
    <footer className="flex items-center justify-end gap-2">
      <button type="button" className={PRIMARY} onClick={onDone}>
        Done
      </button>
    </footer>
  );
}

const STEP_VIEWS = [KindStep, ServerStep, OptionsStep, ReviewStep];

// Room for the tallest step (the server step with its result card), so the buttons never move.
const WIZARD_HEIGHT = 590;

export function ConnectionWizard({ onClose }: { onClose: () => void }) {
  const w = useWizard();
  const closeWizard = w.close;
  const close =
    closeWizard &&
    (() => {
      closeWizard();
      onClose();
    });
  const View = STEP_VIEWS[w.step];
  return (
    <Modal
      open
      wide
      height={WIZARD_HEIGHT}
      title="New Connection"
      description={kindDescription(w.spec)}
      onClose={close}
      closeOnOutsideClick={w.finished}
      footer={w.finished ? <DoneFooter onDone={onClose} /> : <Footer w={w} />}
    >
      {w.finished ? (
        <SuccessPage w={w} />
      ) : (
        <>
          <StepBar w={w} />
          <View w={w} />
        </>
      )}
    </Modal>
  );
}
