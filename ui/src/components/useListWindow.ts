import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { QueryPage } from "../types";

/** Rows are read in blocks of this many. */
export const blockSize = 100;

interface Loaded<R, A> {
  key: string;
  total: number;
  /** The answer of the first block: the count and, for movements, the sums. */
  head: A;
  blocks: Map<number, R[]>;
}

export interface ListWindowState<R, A> {
  /** The key of the rows held: the current one, or the previous one until its answer arrives. */
  key: string | null;
  /** The answer for the current key, or the previous key's until it arrives; null before any. */
  head: A | null;
  total: number;
  row(index: number): R | undefined;
  /** Asks for the blocks that hold rows `from` to `to` (exclusive). */
  need(from: number, to: number): void;
  /** Reads the blocks held again under the same key (after a change). */
  reload(): Promise<void>;
}

/**
 * A long list read window by window. `key` names the query (text, sort, range, reload count);
 * when it changes, the list is read again from its first block, and answers to an older key are
 * dropped, so a late answer never overwrites a newer one.
 */
export function useListWindow<R, A extends QueryPage<R>>(
  read: (offset: number, limit: number) => Promise<A | null>,
  key: string,
): ListWindowState<R, A> {
  const [loaded, setLoaded] = useState<Loaded<R, A> | null>(null);
  const current = useRef({ key, loaded, asked: new Set<number>() });
  current.current.loaded = loaded;
  const readRef = useRef(read);
  readRef.current = read;

  // Asked for in the render's commit, not after the next paint: a search answer is on its
  // way one frame sooner.
  useLayoutEffect(() => {
    current.current.key = key;
    current.current.asked = new Set([0]);
    void readRef.current(0, blockSize).then((answer) => {
      if (!answer || current.current.key !== key) return;
      setLoaded({ key, total: answer.total, head: answer, blocks: new Map([[0, answer.rows]]) });
    });
  }, [key]);

  const need = useCallback((from: number, to: number) => {
    const { loaded: now, key: wanted, asked } = current.current;
    if (!now || now.key !== wanted) return;
    const last = Math.min(to, now.total) - 1;
    for (let block = Math.floor(from / blockSize); block * blockSize <= last; ++block) {
      if (asked.has(block)) continue;
      asked.add(block);
      void readRef.current(block * blockSize, blockSize).then((answer) => {
        if (!answer || current.current.key !== wanted) return;
        setLoaded((state) => {
          if (!state || state.key !== wanted) return state;
          const blocks = new Map(state.blocks);
          blocks.set(block, answer.rows);
          return { ...state, blocks };
        });
      });
    }
  }, []);

  const reload = useCallback(async () => {
    const { loaded: now, key: wanted } = current.current;
    const held = now && now.key === wanted ? [...now.blocks.keys()].sort((a, b) => a - b) : [0];
    const answers = await Promise.all(
      held.map((block) => readRef.current(block * blockSize, blockSize)),
    );
    const head = answers[0];
    if (!head || current.current.key !== wanted) return;
    const blocks = new Map<number, R[]>();
    held.forEach((block, i) => {
      const answer = answers[i];
      if (answer) blocks.set(block, answer.rows);
    });
    current.current.asked = new Set(blocks.keys());
    setLoaded({ key: wanted, total: head.total, head, blocks });
  }, []);

  return {
    reload,
    key: loaded?.key ?? null,
    head: loaded?.head ?? null,
    total: loaded?.total ?? 0,
    row: (index) => loaded?.blocks.get(Math.floor(index / blockSize))?.[index % blockSize],
    need,
  };
}

/** How many rows beyond the visible ones are kept rendered above and below. */
export const rowMargin = 10;
/** The window moves in steps of this many rows, so that most scroll frames render nothing. */
export const windowStep = 8;

/** The scroll position and sizes of a list's table, in pixels. */
export interface ListView {
  top: number;
  height: number;
  rowHeight: number;
  headHeight: number;
}

/**
 * The rows `[first, last)` to render at a scroll position: the visible ones with a margin on
 * both sides, the start rounded down to a step. Clamped to the list, which may have shrunk
 * under a scroll position not yet updated.
 */
export function windowRows(view: ListView, total: number): [number, number] {
  const span = Math.ceil(view.height / view.rowHeight) + 2 * rowMargin + windowStep;
  const top = Math.floor((view.top - view.headHeight) / view.rowHeight) - rowMargin;
  const first = Math.max(0, Math.min(total - span, Math.floor(top / windowStep) * windowStep));
  return [first, Math.max(first, Math.min(total, first + span))];
}

/** `value`, once it has stayed the same for `delay` ms. */
export function useDebounced<T>(value: T, delay: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    if (Object.is(value, settled)) return;
    const timer = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(timer);
  }, [value, delay, settled]);
  return settled;
}
