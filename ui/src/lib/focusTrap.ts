// Keeping the keyboard inside a dialog: which elements take focus, and where Tab goes next.

const focusableSelector = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

/** The elements inside `container` that Tab visits, in document order. */
export function focusables(container: ParentNode): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(focusableSelector)].filter(
    (element) => element.tabIndex >= 0 && !element.closest("[hidden],[inert]"),
  );
}

/**
 * The control a dialog starts in: the one marked `data-autofocus`, else its first input,
 * drop-down or text area, else its first control.
 */
export function firstField(container: ParentNode): HTMLElement | null {
  const all = focusables(container);
  return (
    all.find((e) => e.hasAttribute("data-autofocus")) ??
    all.find((e) => e.matches("input,select,textarea")) ??
    all[0] ??
    null
  );
}

/**
 * Where Tab (or Shift+Tab with `back`) moves from `current` inside a dialog whose focusable
 * elements are `order`: the next one, wrapping from the last to the first and back; null when
 * the browser's own move stays inside and needs no help.
 */
export function trappedTarget(
  order: HTMLElement[],
  current: Element | null,
  back: boolean,
): HTMLElement | null {
  const first = order[0];
  const last = order[order.length - 1];
  if (first === undefined || last === undefined) return null;
  const index = order.findIndex((element) => element === current);
  if (index === -1) return back ? last : first;
  if (back && index === 0) return last;
  if (!back && index === order.length - 1) return first;
  return null;
}
