import { useEffect, useRef, useState } from "preact/hooks";
import { api } from "../commands/api";
import { failureText } from "../commands/invoke";
import { appStore, useAppStore, type Confirmation } from "../store/appStore";
import { DialogFrame } from "../components/EditorDialog";
import {
  dangerButton,
  dialogButtons,
  fieldProblem,
  inputStyle,
  primaryButton,
  secondaryButton,
} from "../components/looks";

export const wrongPassword = "主密码错误，请重新输入";

/** The question asked through `ask`, in the program's own dialog: 取消 / 确定. */
export function ConfirmDialog() {
  const confirmation = useAppStore((s) => s.confirmation);
  if (confirmation === null) return null;
  return <Question key={confirmation.id} confirmation={confirmation} />;
}

function Question({ confirmation }: { confirmation: Confirmation }) {
  const [password, setPassword] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );
  const answer = (confirmed: boolean) => appStore.getState().answerConfirmation(confirmed);

  const confirm = async () => {
    if (!confirmation.password) return answer(true);
    if (checking) return;
    if (password === "") return setProblem("请输入主密码");
    setChecking(true);
    let right = false;
    try {
      right = await api.verifyMasterPassword(password);
    } catch (reason) {
      if (alive.current) setProblem(failureText(reason));
    }
    if (!alive.current) return;
    setChecking(false);
    if (right) answer(true);
    else {
      setPassword("");
      setProblem((current) => current ?? wrongPassword);
    }
  };

  return (
    <DialogFrame
      title={confirmation.title}
      width={400}
      role="alertdialog"
      onClose={() => answer(false)}
    >
      <form
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void confirm();
        }}
      >
        <p style={{ fontSize: 14, lineHeight: 1.6, marginBottom: 16, overflowWrap: "anywhere" }}>
          {confirmation.question}
        </p>
        {confirmation.password && (
          <div style={{ marginBottom: 16 }}>
            <input
              type="password"
              aria-label="主密码"
              placeholder="主密码"
              autoComplete="current-password"
              value={password}
              onInput={(e) => {
                setPassword(e.currentTarget.value);
                setProblem(null);
              }}
              style={inputStyle}
            />
            {problem && (
              <div data-testid="field-problem" aria-live="polite" style={fieldProblem}>
                {problem}
              </div>
            )}
          </div>
        )}
        <div style={dialogButtons}>
          <button type="button" style={secondaryButton} onClick={() => answer(false)}>
            取消
          </button>
          <button
            type="submit"
            data-autofocus={confirmation.password ? undefined : ""}
            disabled={checking}
            style={confirmation.danger ? { ...dangerButton, fontWeight: 600 } : primaryButton}
          >
            {confirmation.confirmLabel}
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
