// The connections panel: a header with connect-all, import/export and New,
// then one foldable group per kind.
import { ChevronDown, ChevronRight, EllipsisVertical, Plus } from "lucide-react";
import { useEffect, useMemo } from "react";
import { dialog } from "../../bridge";
import { connectAll, stopConnectAll, useConnectAllProgress } from "../connectAll";
import { connectionsStore, statusOf, useConnections } from "../connectionsStore";
import { createHoverProbe } from "../hoverProbe";
import { CONNECTION_KINDS, kindSpec } from "../kinds";
import { probe } from "../operations";
import { layoutActions, useShellLayout } from "../../layout/layoutStore";
import { nativeChoice } from "../../lib/nativeDialog";
import { DropdownMenu as DM } from "radix-ui";
import { DropdownMenu } from "../../ui/Menu";
import { Spinner } from "../../ui/Spinner";
import { Tip } from "../../ui/Tooltip";
import { ConnectionDialogs } from "./ConnectionDialogs";
import { ConnectionRow } from "./ConnectionRow";
import { openDialog } from "./dialogs";
import { FILE_FILTER } from "./fileFilter";
import { KindIcon } from "./KindIcon";


const ITEM = "flex cursor-default items-center rounded px-2 py-1 outline-none select-none data-[disabled]:opacity-40 data-[highlighted]:bg-accent/15";
const MenuItem = (p: { children: string; disabled?: boolean; onSelect: () => void }) => (
  <DM.Item className={ITEM} disabled={p.disabled} onSelect={p.onSelect}>
    {p.children}
  </DM.Item>
);

function unknownBasic(id: string): boolean {
  const s = connectionsStore.get();
  const c = s.connections.find((x) => x.id === id);
  return !!c && c.authType === "basic" && statusOf(c, s).kind === "unknown";
}

async function pickImport(): Promise<void> {
  const path = await nativeChoice(() => dialog.pickFile({ filters: FILE_FILTER }));
  if (path) openDialog({ kind: "import", path });
}

function ConnectAllButton({ empty }: { empty: boolean }) {
  const progress = useConnectAllProgress();
  const label = progress
    ? `Connecting ${progress.done} of ${progress.total}. Click to stop.`
    : "Connect all: sign in silently and check every connection. No windows open.";
  return (
    <Tip label={label}>
      <button
        type="button"
        disabled={empty && !progress}
        className="flex shrink-0 items-center gap-1 rounded px-1 py-0.5 text-[11px] whitespace-nowrap text-muted hover:bg-raised disabled:opacity-40"
        onClick={() => (progress ? stopConnectAll() : void connectAll())}
      >
        {progress ? (
          <>
            <Spinner className="size-3" />
            {`${progress.done}/${progress.total}`}
          </>
        ) : (
          "Connect all"
        )}
      </button>
    </Tip>
  );
}

export function ConnectionsPanel() {
  const state = useConnections();
  const { layout } = useShellLayout();
  const hover = useMemo(() => createHoverProbe(unknownBasic, (id) => void probe(id).catch(() => {})), []);
  useEffect(() => () => hover.dispose(), [hover]);
  const collapsed = layout.collapsedKinds ?? [];
  const toggle = (kind: string) =>
    layoutActions.setCollapsedKinds(collapsed.includes(kind) ? collapsed.filter((k) => k !== kind) : [...collapsed, kind]);
  const empty = state.connections.length === 0;

  return (
    <section aria-label="Connections" className="flex h-full min-w-0 flex-col overflow-hidden rounded-shell bg-panel">
      {/* One line at every width: below the default width "New" folds to its icon, then the title gives way. */}
      <header className="@container flex shrink-0 items-center gap-0.5 pt-2 pr-2 pb-1.5 pl-3">
        <h2 className="min-w-0 flex-1 truncate text-[11px] font-semibold tracking-wide text-muted uppercase">Connections</h2>
        <ConnectAllButton empty={empty} />
        <DropdownMenu.Root>
          <Tip label="Import or export connections">
            <DropdownMenu.Trigger asChild>
              <button type="button" aria-label="Import or export connections" className="shrink-0 rounded px-0.5 py-1 text-muted hover:bg-raised">
                <EllipsisVertical className="size-3.5" />
              </button>
            </DropdownMenu.Trigger>
          </Tip>
          <DropdownMenu.Content>
            <MenuItem onSelect={() => void pickImport()}>Import connections…</MenuItem>
            <MenuItem disabled={empty} onSelect={() => openDialog({ kind: "export" })}>
              Export connections…
            </MenuItem>
          </DropdownMenu.Content>
        </DropdownMenu.Root>
        <Tip label="New connection">
          <button type="button" aria-label="New" className="flex shrink-0 items-center gap-0.5 rounded px-1 py-0.5 text-[11px] whitespace-nowrap hover:bg-raised @max-[14.5rem]:text-[0px]" onClick={() => openDialog({ kind: "wizard" })}>
            <Plus className="size-3" />
            New
          </button>
        </Tip>
      </header>
      <div data-region="Connections" className="flex min-h-0 flex-col gap-1 overflow-auto px-1.5 pb-2 text-xs">
        {state.loaded && empty && <p className="px-2 py-1 text-faint">No connections</p>}
        {CONNECTION_KINDS.map((spec) => {
          const members = state.connections.filter((c) => kindSpec(c.kind).kind === spec.kind);
          if (members.length === 0) return null;
          const folded = collapsed.includes(spec.kind);
          return (
            <div key={spec.kind} role="group" aria-label={spec.label}>
              <button
                type="button"
                aria-expanded={!folded}
                className="flex w-full items-center gap-1.5 rounded px-1.5 py-0.5 text-[11px] text-muted hover:bg-raised"
                onClick={() => toggle(spec.kind)}
              >
                <KindIcon kind={spec.kind} className="size-3" />
                <span className="flex-1 text-left">{spec.label}</span>
                {folded && <span>{members.length}</span>}
                {folded ? <ChevronRight className="size-3" /> : <ChevronDown className="size-3" />}
              </button>
              {!folded &&
                members.map((c) => (
                  <ConnectionRow key={c.id} c={c} status={statusOf(c, state)} active={c.id === state.activeId} hover={hover} />
                ))}
            </div>
          );
        })}
      </div>
      <ConnectionDialogs />
    </section>
  );
}
