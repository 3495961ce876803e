// One connection in the panel: a click activates it (or, when it needs
// credentials, opens its Authentication page); the pencil edits it.
import { Pencil } from "lucide-react";
import { errorText } from "../../bridge";
import type { Connection } from "../auth";
import type { HoverProbe } from "../hoverProbe";
import { activate } from "../operations";
import { statusLabel, statusText, type ConnectionStatus } from "../status";
import { notify } from "../../lib/toasts";
import { StatusGlyph } from "../../ui/StatusGlyph";
import { Tip } from "../../ui/Tooltip";
import { openDialog } from "./dialogs";

export function ConnectionRow(props: { c: Connection; status: ConnectionStatus; active: boolean; hover: HoverProbe }) {
  const { c, status, hover } = props;
  const click = () => {
    if (status.kind === "needs-credentials") openDialog({ kind: "edit", id: c.id, page: "auth" });
    else activate(c.id).catch((e) => notify({ kind: "error", title: "Connection failed", description: errorText(e) }));
  };
  return (
    <div
      className="group flex items-center gap-1"
      onPointerEnter={() => hover.enter(c.id)}
      onPointerLeave={() => hover.leave(c.id)}
    >
      <Tip label={`${c.nickname}: ${statusText(status)}`}>
        <button
          type="button"
          aria-pressed={props.active}
          className="flex min-w-0 flex-1 items-center gap-2 rounded px-2 py-1 text-left hover:bg-raised aria-pressed:bg-raised"
          onClick={click}
          onFocus={() => hover.enter(c.id)}
          onBlur={() => hover.leave(c.id)}
        >
          <StatusGlyph kind={status.kind} label={statusLabel(status)} />
          <span className="truncate">{c.nickname}</span>
        </button>
      </Tip>
      <Tip label={`Edit ${c.nickname}`}>
        <button
          type="button"
          aria-label={`Edit ${c.nickname}`}
          className="rounded p-1 text-muted opacity-60 hover:bg-raised hover:opacity-100"
          onClick={() => openDialog({ kind: "edit", id: c.id, page: "general" })}
        >
          <Pencil className="size-3" />
        </button>
      </Tip>
    </div>
  );
}
