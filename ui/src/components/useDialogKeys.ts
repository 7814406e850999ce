import type { RefObject } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { firstField, focusables, trappedTarget } from "../lib/focusTrap";

/**
 * The keyboard of a modal dialog: it starts in its first field, Tab and Shift+Tab stay inside,
 * Escape calls `onEscape`, and when it goes the focus returns to what opened it. Returns the
 * dialog's keydown handler.
 */
export function useDialogKeys(dialog: RefObject<HTMLElement>, onEscape: () => void) {
  const escape = useRef(onEscape);
  escape.current = onEscape;

  useLayoutEffect(() => {
    const active = document.activeElement;
    const opener = active instanceof HTMLElement ? active : null;
    const element = dialog.current;
    if (element && !element.contains(document.activeElement)) firstField(element)?.focus();
    return () => {
      // After the dialog's own nodes are gone; a dialog that follows takes the focus itself.
      if (opener && opener !== document.body && opener.isConnected) opener.focus();
    };
  }, [dialog]);

  return (event: KeyboardEvent) => {
    const element = dialog.current;
    if (!element) return;
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      escape.current();
    } else if (event.key === "Tab" || event.code === "Tab") {
      // WebKitGTK names Shift+Tab (ISO_Left_Tab) "Unidentified"; its code is still Tab.
      const target = trappedTarget(focusables(element), document.activeElement, event.shiftKey);
      if (target) {
        event.preventDefault();
        target.focus();
      }
    }
  };
}
