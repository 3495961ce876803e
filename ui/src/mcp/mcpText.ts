// The MCP panel's rules that are text: the port field, the hidden token and
// the prompt for an assistant.

export const ADDRESS_PREFIX = "http://127.0.0.1:";
export const HIDDEN_TOKEN = "•".repeat(20);

/** What the port field keeps of a typed text: its digits. */
export function portDigits(text: string): string {
  return text.replace(/[^0-9]/g, "");
}

/** The port to switch to when the field is committed, or null to ignore it. */
export function portToCommit(text: string, current: number | undefined): number | null {
  if (!/^[0-9]+$/.test(text)) return null;
  const port = Number(text);
  if (port < 1024 || port > 65535 || port === current) return null;
  return port;
}

/** "There's a Quorvane server at …"; empty until the server has an address and a token. */
export function llmPrompt(url: string | null | undefined, token: string | null | undefined): string {
  if (!url || !token) return "";
  return `There's a Quorvane server at ${url}, bearer token ${token}, read GET / to learn it.`;
}

/** The status line's word. */
export function stateWord(status: { enabled: boolean; running: boolean } | null): string {
  if (status?.running) return "Listening";
  return status?.enabled ? "Not running" : "Off";
}
