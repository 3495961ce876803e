// The keyboard the page runs with: a Mac's shortcuts use Cmd where others use Ctrl.

export function isMacKeyboard(platform: string = navigator.platform || navigator.userAgent): boolean {
  return /Mac|iPhone|iPad|iPod/.test(platform);
}

/** The Run key as the keyboard in use shows it. */
export function runKeyHint(mac: boolean = isMacKeyboard()): string {
  return mac ? "⌘⏎" : "Ctrl+⏎";
}

/** Whether the keyboard is nowhere: on no element, or on the page itself (after a click on a part that takes no keys). */
export function keyboardNowhere(el: Element | null): boolean {
  return !el || el === document.body || el === document.documentElement;
}
