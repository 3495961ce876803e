// When the page asks search_paths: 100 ms after the query, the root or the
// change counter last changed, and again 300 ms after each answer that says
// the index is still being built. Anything newer cancels what is pending,
// including an answer still on its way.
import type { SearchAnswer } from "./searchStatus";

export const SEARCH_DEBOUNCE_MS = 100;
export const INDEXING_RETRY_MS = 300;
export const SEARCH_LIMIT = 200;
/** Shorter queries show the tree and ask nothing. */
export const MIN_QUERY_LENGTH = 2;

export type SearchAsk = (root: string, query: string, limit: number) => Promise<SearchAnswer>;
export type SearchView = { answer: SearchAnswer | null; error: unknown; busy: boolean };
export type SearchInput = { root: string; query: string };

export const isSearchActive = (query: string) => query.length >= MIN_QUERY_LENGTH;

export class FileSearch {
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private view: SearchView = { answer: null, error: null, busy: false };

  constructor(
    private readonly ask: SearchAsk,
    private readonly show: (view: SearchView) => void,
  ) {}

  /** A new query, root or change counter: starts over; an inactive query clears the answer. */
  update({ root, query }: SearchInput, rootChanged: boolean): void {
    this.cancel();
    if (rootChanged || !isSearchActive(query)) this.set({ answer: null, error: null, busy: false });
    if (!isSearchActive(query)) return;
    const generation = this.generation;
    this.later(SEARCH_DEBOUNCE_MS, () => this.run(generation, root, query));
  }

  cancel(): void {
    this.generation++;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.view.busy) this.set({ ...this.view, busy: false });
  }

  private later(ms: number, fn: () => void) {
    this.timer = setTimeout(() => {
      this.timer = null;
      fn();
    }, ms);
  }

  private set(view: SearchView) {
    this.view = view;
    this.show(view);
  }

  private async run(generation: number, root: string, query: string) {
    this.set({ ...this.view, busy: true });
    let answer: SearchAnswer;
    try {
      answer = await this.ask(root, query, SEARCH_LIMIT);
    } catch (error) {
      if (generation === this.generation) this.set({ answer: null, error, busy: false });
      return;
    }
    if (generation !== this.generation) return;
    this.set({ answer, error: null, busy: answer.indexing });
    if (answer.indexing) this.later(INDEXING_RETRY_MS, () => this.run(generation, root, query));
  }
}
