// The MCP side section: the server's switch, its address and port, the access
// token (hidden, copied, regenerated after a question) and a ready-made prompt
// for an assistant. It reads the status again whenever it is opened, so a start
// that failed after the page's first look still shows.
import { Copy, Eye, EyeOff, RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";
import { BUTTON, PRIMARY } from "../connections/form/Modal";
import { useShellLayout } from "../layout/layoutStore";
import { openSectionOf } from "../layout/shellLayout";
import { copyTextOrFail } from "../lib/clipboard";
import { notify } from "../lib/toasts";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { Spinner } from "../ui/Spinner";
import { StatusGlyph } from "../ui/StatusGlyph";
import { Tip } from "../ui/Tooltip";
import { loadMcpStatus, regenerateMcpToken, setMcpEnabled, setMcpPort, useMcp } from "./mcpStore";
import { ADDRESS_PREFIX, HIDDEN_TOKEN, llmPrompt, portDigits, portToCommit, stateWord } from "./mcpText";

const LABEL = "text-[11px] font-semibold tracking-wide text-muted uppercase";
const ICON_BUTTON = "rounded p-1 text-muted hover:bg-raised hover:text-fg disabled:opacity-40 disabled:hover:bg-transparent";

async function copy(text: string) {
  try {
    await copyTextOrFail(text);
    notify({ kind: "success", title: "Copied" });
  } catch {
    // Nothing was copied: nothing to say.
  }
}

export function McpSection() {
  const { status, error, busy } = useMcp();
  const open = openSectionOf(useShellLayout().layout) === "mcp";
  const [portText, setPortText] = useState(status ? String(status.port) : "");
  const [shown, setShown] = useState(false);
  const [asking, setAsking] = useState(false);

  useEffect(() => {
    if (open) void loadMcpStatus();
  }, [open]);
  // The field follows the port the back end answers with; a typed text that was not taken stays.
  const statusPort = status?.port;
  useEffect(() => {
    if (statusPort !== undefined) setPortText(String(statusPort));
  }, [statusPort]);

  const commitPort = () => {
    const port = portToCommit(portText, status?.port);
    if (port !== null) void setMcpPort(port);
  };
  const token = status?.token ?? null;

  return (
    <div className="flex flex-col gap-3 px-3 py-2 text-xs">
      {(error || status?.error) && (
        <div className="flex flex-col gap-1 text-error">
          {error && <p>{error}</p>}
          {status?.error && <p>{status.error}</p>}
        </div>
      )}

      <div className="flex items-center gap-2">
        <StatusGlyph kind={status?.running ? "connected" : "unknown"} />
        <span className="min-w-0 flex-1">{stateWord(status)}</span>
        <button type="button" className={`${status?.enabled ? BUTTON : PRIMARY} flex items-center gap-1.5`} disabled={busy || !status} onClick={() => status && void setMcpEnabled(!status.enabled)}>
          {busy && <Spinner className="size-3" />}
          {status?.enabled ? "Turn off" : "Turn on"}
        </button>
      </div>

      <div className="flex flex-col gap-1">
        <div className="flex items-center">
          <span className={`${LABEL} flex-1`}>Address</span>
          <Tip label="Copy address">
            <button type="button" aria-label="Copy address" className={ICON_BUTTON} disabled={!status} onClick={() => status && void copy(ADDRESS_PREFIX + status.port)}>
              <Copy aria-hidden className="size-3.5" />
            </button>
          </Tip>
        </div>
        <div className="flex items-center rounded border border-line px-1.5 py-0.5 font-mono focus-within:border-accent">
          <span className="min-w-0 truncate text-muted">{ADDRESS_PREFIX}</span>
          <input
            aria-label="Port"
            inputMode="numeric"
            spellCheck={false}
            className="w-[6ch] min-w-0 flex-1 bg-transparent outline-none"
            value={portText}
            onChange={(e) => setPortText(portDigits(e.target.value))}
            onKeyDown={(e) => e.key === "Enter" && commitPort()}
            onBlur={commitPort}
          />
        </div>
      </div>

      <div className="flex flex-col gap-1">
        <div className="flex items-center">
          <span className={`${LABEL} flex-1`}>Token</span>
          <Tip label={shown ? "Hide token" : "Show token"}>
            <button type="button" aria-label={shown ? "Hide token" : "Show token"} className={ICON_BUTTON} disabled={!token} onClick={() => setShown(!shown)}>
              {shown ? <EyeOff aria-hidden className="size-3.5" /> : <Eye aria-hidden className="size-3.5" />}
            </button>
          </Tip>
          <Tip label="Regenerate token">
            <button type="button" aria-label="Regenerate token" className={ICON_BUTTON} disabled={busy || !token} onClick={() => setAsking(true)}>
              <RefreshCw aria-hidden className="size-3.5" />
            </button>
          </Tip>
        </div>
        <Tip label={token ? "Click to copy" : "Generated when first turned on"}>
          <button
            type="button"
            aria-label="Token, click to copy"
            className={`min-h-6 rounded border border-line px-1.5 py-0.5 text-left font-mono hover:bg-raised ${shown ? "break-all" : "truncate"}`}
            onClick={() => token && void copy(token)}
          >
            {token ? (shown ? token : HIDDEN_TOKEN) : ""}
          </button>
        </Tip>
      </div>

      <Tip label="Copy prompt">
        <button type="button" className={`${BUTTON} w-full`} onClick={() => void copy(llmPrompt(status?.url, token))}>
          Copy prompt for an LLM
        </button>
      </Tip>

      <ConfirmDialog
        open={asking}
        onOpenChange={setAsking}
        title="Regenerate token?"
        description="The current token stops working immediately. Every caller using it must be given the new one."
        confirm="Regenerate"
        onConfirm={() => void regenerateMcpToken()}
      />
    </div>
  );
}
