// What has been typed into the open editor, kept across the lock: locking leaves the editor
// open in the store (page, record) but unmounts it, so its own state would be lost. Each
// editor's state lives here as well as in the component, under the editor it belongs to.

import { useLayoutEffect, useState } from "preact/hooks";
import { appStore } from "./appStore";

interface Draft {
  /** The editor it belongs to: the page and the edited record's id ("" for a new one). */
  owner: string;
  values: Map<string, unknown>;
}

let draft: Draft | null = null;

function ownerNow(): string {
  const { page, editingItem } = appStore.getState();
  return `${page} ${editingItem?.id ?? ""}`;
}

/** The draft of the editor being opened, when it was left by a lock. */
function keptFor(owner: string): Draft | null {
  return draft !== null && draft.owner === owner ? draft : null;
}

/**
 * `useState` for an editor's input that survives the lock: the value typed before the books
 * were locked comes back when the same editor opens again after the unlock.
 */
export function useKeptState<T>(name: string, initial: () => T) {
  const [value, setValue] = useState<T>(() => {
    const kept = keptFor(ownerNow());
    return kept?.values.has(name) ? (kept.values.get(name) as T) : initial();
  });
  const owner = ownerNow();
  if (draft === null || draft.owner !== owner) draft = { owner, values: new Map() };
  draft.values.set(name, value);
  return [value, setValue] as const;
}

/**
 * Ties the draft to the editor's life: closing the editor forgets it; an unmount because the
 * books were locked keeps it for the unlock.
 */
export function useDraftLifetime(): void {
  useLayoutEffect(
    () => () => {
      if (appStore.getState().view === "main") draft = null;
    },
    [],
  );
}
