// The form's fields as both connection dialogs show them.
import { Eye, Info } from "lucide-react";
import { HoverCard } from "radix-ui";
import { useState, type ReactNode } from "react";
import { kindSpec, type ConnectionKindSpec, type McpRole } from "../kinds";
import type { ConnectionInput } from "../records";

export type Change = (patch: Partial<ConnectionInput>) => void;

const INPUT = "w-full rounded border border-field-line bg-field px-2 py-1 text-xs text-fg outline-none placeholder:text-faint focus:border-accent";

export function TextField(props: { label: string; value: string; placeholder?: string; note?: string; onChange: (v: string) => void }) {
  return (
    <div className="flex flex-col gap-1 text-xs">
      <label className="flex flex-col gap-1">
        <span className="text-muted">{props.label}</span>
        <input className={INPUT} value={props.value} placeholder={props.placeholder} onChange={(e) => props.onChange(e.target.value)} />
      </label>
      {props.note && <span className="text-[11px] text-faint">{props.note}</span>}
    </div>
  );
}

/** A masked field whose content shows only while the show control is held down. */
export function SecretField(props: { label: string; value: string; onChange: (v: string) => void }) {
  const [shown, setShown] = useState(false);
  const hide = () => setShown(false);
  return (
    <label className="flex flex-col gap-1 text-xs">
      <span className="text-muted">{props.label}</span>
      <span className="flex items-center gap-1">
        <input type={shown ? "text" : "password"} autoComplete="off" className={INPUT} value={props.value} onChange={(e) => props.onChange(e.target.value)} onBlur={hide} />
        <button
          type="button"
          aria-label="Hold to show password"
          className="rounded p-1 text-muted hover:bg-raised"
          onPointerDown={() => setShown(true)}
          onPointerUp={hide}
          onPointerLeave={hide}
          onPointerCancel={hide}
          onBlur={hide}
        >
          <Eye className="size-3.5" />
        </button>
      </span>
    </label>
  );
}

function HoverInfo({ label, delay, children, icon }: { label: string; delay: number; children: ReactNode; icon?: ReactNode }) {
  return (
    <HoverCard.Root openDelay={delay} closeDelay={50}>
      <HoverCard.Trigger asChild>
        <button type="button" aria-label={label} className="rounded p-0.5 text-muted hover:text-fg">
          {icon ?? <Info className="size-3.5" />}
        </button>
      </HoverCard.Trigger>
      <HoverCard.Portal>
        <HoverCard.Content sideOffset={6} className="z-[60] max-w-80 rounded-md border border-line bg-raised p-2 text-xs text-fg shadow-md">
          {children}
        </HoverCard.Content>
      </HoverCard.Portal>
    </HoverCard.Root>
  );
}

export function KindHelp({ spec }: { spec: ConnectionKindSpec }) {
  return (
    <HoverInfo label={`About ${spec.label}`} delay={100}>
      <p className="mb-1 font-semibold">{spec.label}</p>
      {spec.about.map((p) => (
        <p key={p} className="mb-1">{p}</p>
      ))}
    </HoverInfo>
  );
}

export function MoreInfo({ text }: { text: string }) {
  return (
    <HoverInfo label="More info" delay={150}>
      {text}
    </HoverInfo>
  );
}

/** Nickname, URL and (for kinds that need one) schema. */
export function ConnectionFields({ form, change }: { form: ConnectionInput; change: Change }) {
  const spec = kindSpec(form.kind);
  return (
    <div className="flex flex-col gap-2">
      <TextField label="Nickname" placeholder="Production" value={form.nickname} onChange={(nickname) => change({ nickname })} />
      <TextField label={spec.urlLabel} placeholder={spec.urlPlaceholder} value={form.baseUrl} onChange={(baseUrl) => change({ baseUrl })} />
      {spec.needsSchema && (
        <TextField label="Schema" placeholder="ADMIN" note="Part of the ORDS endpoint path — not a display label." value={form.atpSchema} onChange={(atpSchema) => change({ atpSchema })} />
      )}
    </div>
  );
}

const METHODS: { value: "basic" | "sso"; label: string }[] = [
  { value: "basic", label: "Username / Password" },
  { value: "sso", label: "Single Sign-On" },
];

/** The sign-in choice (kinds with single sign-on) and the username and password for basic. */
export function AuthFields({ form, change, children }: { form: ConnectionInput; change: Change; children?: ReactNode }) {
  const spec = kindSpec(form.kind);
  return (
    <div className="flex flex-col gap-2">
      {spec.supportsSso && (
        <div role="radiogroup" aria-label="Sign-in method" className="flex gap-1">
          {METHODS.map((m) => (
            <button
              key={m.value}
              type="button"
              role="radio"
              aria-checked={form.authType === m.value}
              className="rounded border border-line px-2 py-1 text-xs aria-checked:border-accent aria-checked:bg-accent/15"
              onClick={() => change({ authType: m.value })}
            >
              {m.label}
            </button>
          ))}
        </div>
      )}
      {form.authType === "basic" ? (
        <div className="grid grid-cols-2 gap-2">
          <TextField label="Username" placeholder="first.last@example.com" value={form.username} onChange={(username) => change({ username })} />
          <SecretField label="Password" value={form.password} onChange={(password) => change({ password })} />
        </div>
      ) : (
        children
      )}
    </div>
  );
}

export function Switch(props: { label: string; checked: boolean; onChange: (on: boolean) => void; large?: boolean; hint?: string; children?: ReactNode }) {
  return (
    <div className={`flex items-start gap-2 ${props.large ? "rounded border border-line p-2" : ""}`}>
      <button
        type="button"
        role="switch"
        aria-checked={props.checked}
        aria-label={props.label}
        className="mt-0.5 h-4 w-7 shrink-0 rounded-full bg-line p-0.5 aria-checked:bg-accent"
        onClick={() => props.onChange(!props.checked)}
      >
        <span className={`block size-3 rounded-full bg-fg transition-transform ${props.checked ? "translate-x-3" : ""}`} />
      </button>
      <div className="flex min-w-0 flex-col text-xs">
        <span className="flex items-center gap-1">
          {props.label}
          {!props.large && props.hint && <MoreInfo text={props.hint} />}
        </span>
        {props.large && props.hint && <span className="text-[11px] text-muted">{props.hint}</span>}
        {props.children}
      </div>
    </div>
  );
}

/** One switch per MCP role of the kind; `after` may add content under a role. */
export function RoleSwitches(props: { form: ConnectionInput; change: Change; large?: boolean; after?: (role: McpRole) => ReactNode }) {
  const spec = kindSpec(props.form.kind);
  return (
    <div className="flex flex-col gap-2">
      {spec.roles.map((role) => (
        <div key={role.field}>
          <Switch label={role.label} hint={role.hint} large={props.large} checked={props.form[role.field]} onChange={(on) => props.change(roleChange(role.field, on))} />
          {props.after?.(role)}
        </div>
      ))}
    </div>
  );
}

/** Switching REST off also turns every REST write off. */
export function roleChange(field: McpRole["field"], on: boolean): Partial<ConnectionInput> {
  if (field === "mcpRest" && !on) return { mcpRest: false, restWrites: { post: false, patch: false, put: false, delete: false } };
  return { [field]: on };
}
