import { useEffect } from "preact/hooks";
import { iconButton } from "../components/looks";
import { X } from "../icons";
import { appStore, useAppStore } from "../store/appStore";

const clearError = () => appStore.getState().clearError();

/**
 * The one error box: read out at once (aria-live assertive), closed by its button or Escape,
 * and gone as soon as the user edits anything, which is how a refused input gets corrected.
 * It takes its own room in the layout, so it never covers a control: at the top of the main
 * view, or inside the open dialog (`inDialog`), whose Escape closes it first.
 */
export function ErrorToast({ inDialog = false }: { inDialog?: boolean }) {
  const error = useAppStore((s) => s.error);
  const shown = error !== null;
  useEffect(() => {
    if (!shown) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented) clearError();
    };
    document.addEventListener("input", clearError, true);
    document.addEventListener("change", clearError, true);
    if (!inDialog) document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("input", clearError, true);
      document.removeEventListener("change", clearError, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [shown, inDialog]);
  return (
    // The close button and Escape are the keyboard's way to close the box; a click anywhere on
    // it is the pointer's shortcut.
    // eslint-disable-next-line jsx-a11y/click-events-have-key-events, jsx-a11y/no-noninteractive-element-interactions
    <div
      role="alert"
      aria-live="assertive"
      // A click anywhere on the box dismisses it too, as it always did.
      onClick={error === null ? undefined : clearError}
      style={
        error === null
          ? { display: "contents" }
          : {
              display: "flex",
              alignItems: "flex-start",
              gap: 8,
              background: "var(--danger-bg)",
              color: "var(--danger)",
              fontSize: 13,
              padding: "8px 8px 8px 14px",
              borderRadius: "var(--radius)",
              border: "1px solid var(--danger)",
              margin: inDialog ? "0 0 12px" : "12px 24px 0",
              flexShrink: 0,
              cursor: "pointer",
            }
      }
    >
      {error !== null && (
        <>
          <span style={{ flex: 1, padding: "2px 0", overflowWrap: "anywhere" }}>{error}</span>
          <button
            type="button"
            aria-label="关闭"
            title="关闭（Esc）"
            onClick={clearError}
            style={{ ...iconButton, color: "var(--danger)", flexShrink: 0 }}
          >
            <X size={16} />
          </button>
        </>
      )}
    </div>
  );
}
