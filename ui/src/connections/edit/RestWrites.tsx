// The REST write switches: off at once, on only after a confirmation.
import { Lock } from "lucide-react";
import { useState } from "react";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import type { Change } from "../form/fields";
import { MoreInfo } from "../form/fields";
import type { ConnectionInput } from "../records";

type Method = keyof ConnectionInput["restWrites"];

export const REST_METHODS: { key: Method; name: string; effect: string }[] = [
  { key: "post", name: "POST", effect: "create rows and run actions" },
  { key: "patch", name: "PATCH", effect: "change existing rows" },
  { key: "put", name: "PUT", effect: "replace existing rows whole" },
  { key: "delete", name: "DELETE", effect: "delete rows, with no undo" },
];

export function RestWrites({ form, change }: { form: ConnectionInput; change: Change }) {
  const [asking, setAsking] = useState<(typeof REST_METHODS)[number] | null>(null);
  const set = (key: Method, on: boolean) => change({ restWrites: { ...form.restWrites, [key]: on } });
  const anyOn = REST_METHODS.some((m) => form.restWrites[m.key]);
  return (
    <div className="ml-9 flex flex-col gap-1.5 rounded border border-line p-2">
      <span className="flex items-center gap-1">
        <Lock aria-hidden className={`size-3.5 ${anyOn ? "text-warn" : "text-muted"}`} />
        Allow writes
        <MoreInfo text="Off by default. Each method lets agents change data on this instance through the REST API MCP. Only you can switch them, here." />
      </span>
      <div className="flex gap-1">
        {REST_METHODS.map((m) => (
          <button
            key={m.key}
            type="button"
            aria-label={`Allow ${m.name}`}
            aria-pressed={form.restWrites[m.key]}
            className="rounded border border-line px-2 py-0.5 font-mono text-[11px] aria-pressed:border-warn aria-pressed:bg-warn/20 aria-pressed:text-warn"
            onClick={() => (form.restWrites[m.key] ? set(m.key, false) : setAsking(m))}
          >
            {m.name}
          </button>
        ))}
      </div>
      <ConfirmDialog
        open={asking !== null}
        onOpenChange={(open) => !open && setAsking(null)}
        title={`Allow agents to send ${asking?.name}?`}
        description={`Agents connected to the MCP server will be able to ${asking?.effect} on this Fusion instance through its REST API. Quorvane will not ask again before each call — your AI client may. It stays on until you switch it off here.`}
        confirm={`OK, allow ${asking?.name}`}
        onConfirm={() => asking && set(asking.key, true)}
      />
    </div>
  );
}
