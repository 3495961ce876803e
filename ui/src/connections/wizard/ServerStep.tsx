// Second step: where the connection points and how it signs in, with a test.
import { useEffect, useRef } from "react";
import { AuthFields, ConnectionFields } from "../form/fields";
import { canSignIn } from "../form/form";
import { BUTTON } from "../form/Modal";
import { Spinner } from "../../ui/Spinner";
import { StatusRoom } from "../../ui/StatusRoom";
import type { Wizard } from "./useWizard";

function SsoCard({ w }: { w: Wizard }) {
  return (
    <div className="flex flex-col gap-1 rounded border border-line p-2">
      <div className="flex items-center gap-2">
        <span className="font-semibold">{w.signedIn ? "Signed in" : "Single Sign-On"}</span>
        <span className="rounded bg-raised px-1 text-[10px] text-muted">optional check</span>
      </div>
      <p className="text-muted">
        {w.signedIn
          ? "The session works. Sign in again any time to re-check."
          : "No username or password needed. Sessions expire, so you can skip this and sign in when you first connect."}
      </p>
      <button type="button" className={`${BUTTON} self-start`} disabled={w.busy || !canSignIn(w.form)} onClick={() => void w.test()}>
        {w.signedIn ? "Sign in again & test" : "Sign in & test"}
      </button>
    </div>
  );
}

function ResultCard({ w }: { w: Wizard }) {
  const card = useRef<HTMLDivElement>(null);
  // In a short window the body scrolls: bring each new outcome into view.
  useEffect(() => {
    if (w.phase.kind !== "idle" || w.verified) card.current?.scrollIntoView({ block: "nearest" });
  }, [w.phase, w.verified]);
  const [title, detail, tone] =
    w.phase.kind === "running"
      ? [w.phase.label || "Testing…", "This runs against the instance itself.", ""]
      : w.phase.kind === "error"
        ? ["Connection failed", w.phase.message, "border-error/50 bg-error/10"]
        : w.verified
          ? ["Connected", "Confirmed this session — it won't be checked again until you change something here.", "border-ok/50 bg-ok/10"]
          : [w.form.authType === "sso" ? "Not checked — you can continue without it" : "Not connected yet", null, ""];
  return (
    <StatusRoom lines={6}>
      <div ref={card} role="status" className={`flex min-h-full flex-col gap-0.5 rounded border border-line p-2 ${tone}`}>
        <span className="flex items-center gap-1 font-semibold">
          {w.phase.kind === "running" && <Spinner className="size-3" />}
          {title}
        </span>
        {detail && <span className="whitespace-pre-wrap text-muted">{detail}</span>}
      </div>
    </StatusRoom>
  );
}

export function ServerStep({ w }: { w: Wizard }) {
  return (
    <section className="flex flex-col gap-3">
      <h3 className="font-semibold">Where, and how do you sign in?</h3>
      <fieldset className="flex flex-col gap-2">
        <legend className="mb-1 text-[11px] text-muted uppercase">Connection</legend>
        <ConnectionFields form={w.form} change={w.change} />
      </fieldset>
      <fieldset className="flex flex-col gap-2">
        <legend className="mb-1 text-[11px] text-muted uppercase">Authentication</legend>
        <AuthFields form={w.form} change={w.change}>
          <SsoCard w={w} />
        </AuthFields>
      </fieldset>
      <ResultCard w={w} />
    </section>
  );
}
