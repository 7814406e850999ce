import { useEffect, useState } from "preact/hooks";
import { useAppStore } from "../store/appStore";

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
    <div
      role="status"
      aria-live="polite"
      style={{
        position: "fixed",
        left: "50%",
        bottom: 20,
        transform: "translateX(-50%)",
        zIndex: 1100,
        pointerEvents: "none",
        maxWidth: "min(560px, calc(100vw - 40px))",
      }}
    >
      {visible && (
        <div
          data-testid="notice"
          style={{
            background: "var(--text-primary)",
            color: "var(--bg-primary)",
            fontSize: 13,
            padding: "8px 16px",
            borderRadius: "var(--radius)",
            boxShadow: "var(--shadow-lg)",
            overflowWrap: "anywhere",
          }}
        >
          ✓ {notice.text}
        </div>
      )}
    </div>
  );
}
