// Writes text to the clipboard, falling back to a copy command where the
// asynchronous clipboard is missing or refuses.

/** Rejects when neither way could write. */
export async function copyTextOrFail(text: string): Promise<void> {
  let refused: unknown;
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch (e) {
    refused = e;
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.append(area);
  area.select();
  try {
    if (!document.execCommand("copy")) throw refused;
  } finally {
    area.remove();
  }
}

/** A failing write is ignored. */
export async function writeClipboard(text: string): Promise<void> {
  await copyTextOrFail(text).catch(() => {});
}
