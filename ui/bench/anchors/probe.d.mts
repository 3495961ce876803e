// Types of probe.mjs for the anchor pages.
export function sqlScript(lines: number, at?: "end" | "middle"): string;
export function typingPlace(text: string): number;
export function painted(): Promise<void>;
export function typeKeys(count: number): Promise<number[]>;
export function keyTimes(times: number[]): string;
export function pageToEnd(grid: HTMLElement, total: number): Promise<number>;
