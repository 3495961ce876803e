// The terminal of the bottom panel: one emulator for the page's run, linked
// to the back end's shell, fitted to its view and on the theme's palette.
import { FitAddon } from "@xterm/addon-fit";
import { Terminal } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { useEffect, useRef } from "react";
import { clipboard, invoke, listen } from "../bridge";
import { useTheme } from "../settings/theme";
import { takeLateKeys } from "./lateTerminalKeys";
import { followTheme, TERMINAL_PALETTE } from "./terminalPalette";
import { connectTerminal, fitAndResize, type TerminalBackEnd } from "./terminalSession";

const FONT_FAMILY = '"JetBrains Mono Variable", ui-monospace, monospace';

const backEnd: TerminalBackEnd = {
  listen,
  spawn: (cols, rows) => invoke("terminal_spawn", { cols, rows }),
  write: (data) => invoke("terminal_write", { data }),
  resize: (cols, rows) => invoke("terminal_resize", { cols, rows }),
  clipboardText: () => clipboard.readText(),
};

export function TerminalPanel() {
  const host = useRef<HTMLDivElement>(null);
  const theme = useTheme();

  useEffect(() => {
    const term = new Terminal({
      fontFamily: FONT_FAMILY,
      fontSize: 13,
      lineHeight: 1.2,
      cursorBlink: true,
      scrollback: 5000,
    });
    const fitter = new FitAddon();
    term.loadAddon(fitter);
    const stopTheme = followTheme(term);
    const view = host.current!;
    // A hidden tab has no size of its own: what the add-on would propose for it is no size at all.
    const shown = () => view.clientWidth > 0 && view.clientHeight > 0;
    // The emulator is put on the page when its tab is first shown, so a page that opens on another tab
    // does not lay it out at start; until then the output waits in its buffer.
    let opened = false;
    const openOnce = () => {
      if (!opened) term.open(view);
      opened = true;
    };
    // Fitted before the spawn, so the shell starts at the view's size when it is shown.
    if (shown()) {
      openOnce();
      fitter.fit();
    }
    const disconnect = connectTerminal(term, backEnd);
    const stopTakingLateKeys = takeLateKeys(term);
    const watcher = new ResizeObserver(() => {
      if (!shown()) return;
      openOnce();
      fitAndResize(term, fitter, backEnd);
    });
    watcher.observe(view);
    return () => {
      watcher.disconnect();
      stopTakingLateKeys();
      disconnect();
      stopTheme();
      term.dispose();
    };
  }, []);

  return (
    <div data-region="Terminal" className="h-full min-h-0 px-2 pt-1" style={{ background: TERMINAL_PALETTE[theme].background }}>
      <div ref={host} data-terminal className="h-full w-full" />
    </div>
  );
}
