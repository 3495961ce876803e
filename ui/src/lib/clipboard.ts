// Writes text to the clipboard; a failing write is ignored. Falls back to a
// copy command where the asynchronous clipboard is missing or refuses.
export async function writeClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // fall through to the copy command
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.append(area);
  area.select();
  try {
    document.execCommand("copy");
  } catch {
    // ignored, as any clipboard failure
  } finally {
    area.remove();
  }
}
