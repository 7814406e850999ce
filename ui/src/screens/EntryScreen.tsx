import type { JSX } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { onAccent } from "../components/looks";
import { Eye, EyeOff, Lock } from "../icons";
import { appStore, useAppStore } from "../store/appStore";

export const passwordMismatch = "两次输入的密码不一致";
/** The rule the backend holds a new master password to, stated before the first try. */
export const passwordRule = "主密码至少 6 个字符，请牢记：忘记后无法找回数据。";

/** The unlock screen's reason after the inactivity lock. */
export const idleLockText = (minutes: number) => `已在 ${minutes} 分钟无操作后自动锁定`;

const passwordField: JSX.CSSProperties = {
  width: "100%",
  padding: "10px 40px 10px 14px",
  borderRadius: "var(--radius)",
  border: "1px solid var(--border)",
  background: "var(--bg-secondary)",
  color: "var(--text-primary)",
  fontSize: 14,
  outline: "none",
};

const texts = {
  setup: { prompt: "首次使用，请设置主密码", submit: "设置密码" },
  unlock: { prompt: "输入主密码解锁", submit: "解锁" },
};

export function EntryScreen({ mode }: { mode: "setup" | "unlock" }) {
  const error = useAppStore((s) => s.error);
  const idleMinutes = useAppStore((s) => s.idleLockMinutes);
  // A refusal is about what was typed: it goes once the input changes.
  const edited = (set: (text: string) => void) => (e: { currentTarget: HTMLInputElement }) => {
    set(e.currentTarget.value);
    if (appStore.getState().error !== null) appStore.getState().clearError();
  };
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [visible, setVisible] = useState(false);
  const passwordRef = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => passwordRef.current?.focus(), []);

  const submit = (event: Event) => {
    event.preventDefault();
    if (password === "") return;
    const store = appStore.getState();
    if (mode === "unlock") {
      void store.unlock(password);
    } else if (password !== confirmation) {
      appStore.setState({ error: passwordMismatch });
    } else {
      void store.setupMasterPassword(password);
    }
  };

  const fieldType = visible ? "text" : "password";
  const ToggleIcon = visible ? EyeOff : Eye;

  return (
    <div
      style={{
        height: "100vh",
        background: "var(--bg-secondary)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
      }}
    >
      <div
        style={{
          width: 360,
          padding: 32,
          borderRadius: "var(--radius-lg)",
          background: "var(--bg-primary)",
          boxShadow: "var(--shadow-lg)",
        }}
      >
        <div style={{ textAlign: "center", marginBottom: 28 }}>
          <div
            style={{
              width: 56,
              height: 56,
              borderRadius: 16,
              background: "var(--accent-light)",
              margin: "0 auto 16px",
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
              color: "var(--accent)",
            }}
          >
            <Lock size={28} />
          </div>
          <h1 style={{ fontSize: 20, fontWeight: 700, marginBottom: 4 }}>Kestrova</h1>
          <p style={{ color: "var(--text-secondary)", fontSize: 13 }}>{texts[mode].prompt}</p>
          {mode === "unlock" && idleMinutes !== null && (
            <p role="status" style={{ color: "var(--text-secondary)", fontSize: 12, marginTop: 8 }}>
              {idleLockText(idleMinutes)}
            </p>
          )}
        </div>
        <form onSubmit={submit}>
          <div style={{ position: "relative", marginBottom: 12 }}>
            <input
              ref={passwordRef}
              type={fieldType}
              placeholder="主密码"
              value={password}
              aria-label="主密码"
              aria-describedby={mode === "setup" ? "password-rule" : undefined}
              onInput={edited(setPassword)}
              style={passwordField}
            />
            <button
              type="button"
              data-testid="visibility-toggle"
              aria-label={visible ? "隐藏密码" : "显示密码"}
              aria-pressed={visible}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => setVisible(!visible)}
              style={{
                position: "absolute",
                right: 6,
                top: "50%",
                transform: "translateY(-50%)",
                cursor: "pointer",
                color: "var(--text-tertiary)",
                display: "flex",
                background: "none",
                border: "none",
                padding: 4,
                borderRadius: "var(--radius-sm)",
              }}
            >
              <ToggleIcon size={16} />
            </button>
          </div>
          {mode === "setup" && (
            <input
              type={fieldType}
              placeholder="确认主密码"
              value={confirmation}
              aria-label="确认主密码"
              onInput={edited(setConfirmation)}
              style={{ ...passwordField, padding: "10px 14px", marginBottom: 12 }}
            />
          )}
          {mode === "setup" && (
            <p
              id="password-rule"
              style={{ color: "var(--text-secondary)", fontSize: 12, marginBottom: 12 }}
            >
              {passwordRule}
            </p>
          )}
          <p
            role="alert"
            aria-live="assertive"
            style={
              error === null
                ? { display: "contents" }
                : { color: "var(--danger)", fontSize: 12, marginBottom: 12 }
            }
          >
            {error}
          </p>
          <button
            type="submit"
            disabled={password === ""}
            style={{
              width: "100%",
              padding: "10px 0",
              borderRadius: "var(--radius)",
              border: "none",
              background: "var(--accent)",
              color: onAccent,
              fontSize: 14,
              fontWeight: 600,
              cursor: "pointer",
              opacity: password === "" ? 0.5 : 1,
            }}
          >
            {texts[mode].submit}
          </button>
        </form>
      </div>
    </div>
  );
}
