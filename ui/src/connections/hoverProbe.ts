// The pointer probe: a connection whose row the pointer rests on (or that
// has focus) for 400 ms is checked, if it still needs a check by then.

export const HOVER_PROBE_DELAY_MS = 400;

export type HoverProbe = {
  enter(id: string): void;
  leave(id: string): void;
  /** Cancels every wait (the panel goes). */
  dispose(): void;
};

export function createHoverProbe(shouldProbe: (id: string) => boolean, probe: (id: string) => void): HoverProbe {
  const waits = new Map<string, ReturnType<typeof setTimeout>>();
  const leave = (id: string) => {
    clearTimeout(waits.get(id));
    waits.delete(id);
  };
  return {
    enter(id) {
      if (waits.has(id) || !shouldProbe(id)) return;
      waits.set(
        id,
        setTimeout(() => {
          waits.delete(id);
          if (shouldProbe(id)) probe(id);
        }, HOVER_PROBE_DELAY_MS),
      );
    },
    leave,
    dispose() {
      for (const id of [...waits.keys()]) leave(id);
    },
  };
}
