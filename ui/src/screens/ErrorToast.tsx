import { appStore, useAppStore } from "../store/appStore";

/** The one error box of the main view, above every dialog; a click dismisses it. */
export function ErrorToast() {
  const error = useAppStore((s) => s.error);
  if (error === null) return null;
  return (
    <div
      role="alert"
      onClick={() => appStore.getState().clearError()}
      style={{
        position: "fixed",
        top: 12,
        right: 12,
        zIndex: 1000,
        background: "var(--danger-bg)",
        color: "var(--danger)",
        fontSize: 13,
        padding: "10px 16px",
        borderRadius: "var(--radius)",
        border: "1px solid var(--danger)",
        maxWidth: 360,
        cursor: "pointer",
      }}
    >
      {error}
    </div>
  );
}
