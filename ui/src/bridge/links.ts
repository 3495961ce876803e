// Links that would open a new browsing context go to the system's default
// handler instead; the web view itself never navigates away from the page.
const OPENABLE_SCHEMES = new Set(["http:", "https:", "mailto:", "tel:"]);

export function externalLinkTarget(event: MouseEvent): string | null {
  if (event.button !== 0 || event.metaKey || event.altKey) return null;
  const start = event.target instanceof Element ? event.target : null;
  const anchor = start?.closest("a");
  if (!anchor || !anchor.href) return null;
  if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return null;
  try {
    return OPENABLE_SCHEMES.has(new URL(anchor.href).protocol) ? anchor.href : null;
  } catch {
    return null;
  }
}

export function interceptExternalLinks(open: (url: string) => Promise<unknown>): () => void {
  const onClick = (event: MouseEvent) => {
    const url = externalLinkTarget(event);
    if (!url) return;
    event.preventDefault();
    open(url).catch(() => {});
  };
  document.addEventListener("click", onClick, true);
  return () => document.removeEventListener("click", onClick, true);
}
