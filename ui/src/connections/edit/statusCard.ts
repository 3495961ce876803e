// What the edit dialog's status card says, from the action, the connection's
// status and its token: the first rule that applies decides.
import type { TokenState } from "../form/tokenState";
import { tokenText } from "../form/tokenState";
import { ERROR_CLASSES } from "../../errors/errorClass";
import { statusHint, type ConnectionStatus, type StatusKind } from "../status";
import type { Action } from "./useEditor";

export type Card = { glyph: StatusKind | "done"; title: string; detail: string | null; mono?: boolean; tone: "good" | "bad" | "neutral" };

export function statusCard(action: Action, status: ConnectionStatus, sso: boolean, token: TokenState): Card {
  const tokenLine = tokenText(token);
  switch (action.kind) {
    case "running":
      return { glyph: "checking", title: action.stage, detail: null, tone: "neutral" };
    case "error": {
      const [first, ...rest] = action.message.split("\n");
      return { glyph: "error", title: first, detail: rest.join("\n") || null, mono: true, tone: "bad" };
    }
    case "connected":
      return { glyph: "connected", title: "Connected", detail: sso ? tokenLine : "The connection answered the test query.", tone: "good" };
    case "objects":
    case "metadata":
      return { glyph: "done", title: "Done", detail: action.summary, tone: "good" };
  }
  if (sso && status.kind !== "error" && status.kind !== "checking") {
    if (token.kind === "none") return { glyph: "needs-login", title: "Not signed in", detail: "Press Refresh token to sign in.", tone: "neutral" };
    if (token.kind === "expired") return { glyph: "needs-login", title: "Token expired", detail: "Press Refresh token to sign in again.", tone: "neutral" };
    if (status.kind === "connected") return { glyph: "connected", title: "Connected", detail: tokenLine, tone: "good" };
    return { glyph: "unknown", title: "Signed in", detail: tokenLine, tone: "neutral" };
  }
  switch (status.kind) {
    case "unknown":
      return { glyph: "unknown", title: "Not checked", detail: statusHint(status), tone: "neutral" };
    case "checking":
      return { glyph: "checking", title: "Checking…", detail: null, tone: "neutral" };
    case "connected":
      return { glyph: "connected", title: "Connected", detail: null, tone: "good" };
    case "needs-login":
      return { glyph: "needs-login", title: "Needs login", detail: statusHint(status), tone: "neutral" };
    case "needs-credentials":
      return { glyph: "needs-credentials", title: "Needs credentials", detail: "Enter your username and password, then test the connection.", tone: "neutral" };
    case "error":
      return { glyph: "error", title: ERROR_CLASSES[status.reason].title ?? "Connection failed", detail: status.message, mono: true, tone: "bad" };
  }
}
