import { useEffect, useState } from "preact/hooks";
import { useAppStore } from "../store/appStore";
import "./notice.css";

/** How long a success notice stays, ms. */
export const noticeDuration = 3000;

/**
 * The short success notice after a save, movement, deletion or export: read out politely
 * (aria-live), shown at the bottom of the window for `noticeDuration`, a new one starting over.
 * It takes no clicks, so it never stands in the way.
 */
export function Notice() {
  const notice = useAppStore((s) => s.notice);
  const [shown, setShown] = useState<number | null>(null);
  const id = notice?.id;
  useEffect(() => {
    if (id === undefined) return;
    setShown(id);
    const timer = window.setTimeout(() => setShown(null), noticeDuration);
    return () => window.clearTimeout(timer);
  }, [id]);
  const visible = notice !== null && shown === notice.id;
  return (
    <div role="status" aria-live="polite" class="notice-area">
      {visible && (
        <div data-testid="notice" class="notice">
          ✓ {notice.text}
        </div>
      )}
    </div>
  );
}
