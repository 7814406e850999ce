import type { ComponentChildren, JSX } from "preact";
import { useContext, useLayoutEffect, useRef } from "preact/hooks";
import { X } from "../icons";
import { readNumber } from "../lib/validate";
import { useDraftLifetime, useKeptState } from "../store/editorDraft";
import { DialogErrorsContext } from "./dialogErrors";
import { useDialogKeys } from "./useDialogKeys";
import {
  backdropColour,
  dialogButtons,
  dialogFits,
  fieldLabel,
  fieldProblem,
  iconButton,
  inputStyle,
  primaryButton,
  secondaryButton,
  textAreaStyle,
} from "./looks";

/** A form's local state, filled once (or with what was typed before a lock), and a setter per key. */
export function useForm<F extends object>(initial: () => F) {
  const [form, setForm] = useKeptState("form", initial);
  const setField =
    <K extends keyof F>(key: K) =>
    (value: F[K]) =>
      setForm((current) => ({ ...current, [key]: value }));
  return [form, setField, setForm] as const;
}

/**
 * A modal dialog over a dimmed, blurred backdrop: it takes the keyboard (first field focused,
 * Tab kept inside, Escape closes, focus back to the opener) and shows the error box inside
 * itself, above its content, where the backdrop cannot hide it. A click on the backdrop does
 * not close it.
 */
export function DialogFrame({
  title,
  width,
  onClose,
  role = "dialog",
  children,
}: {
  title: string;
  width: number;
  /** Escape and the close button. */
  onClose: () => void;
  role?: "dialog" | "alertdialog";
  children: ComponentChildren;
}) {
  const box = useRef<HTMLDivElement>(null);
  const errors = useContext(DialogErrorsContext);
  // The first Escape closes an error shown in the dialog; the next one the dialog.
  const onKeyDown = useDialogKeys(box, () => errors.dismiss() || onClose());
  return (
    <div
      style={{
        position: "fixed",
        inset: 0,
        background: backdropColour,
        backdropFilter: "blur(4px)",
        WebkitBackdropFilter: "blur(4px)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        zIndex: 100,
      }}
    >
      <div
        ref={box}
        role={role}
        aria-modal="true"
        aria-label={title}
        onKeyDown={onKeyDown}
        style={{
          width,
          maxWidth: "calc(100vw - 32px)",
          maxHeight: "calc(100vh - 32px)",
          overflowY: "auto",
          background: "var(--bg-primary)",
          borderRadius: "var(--radius-lg)",
          boxShadow: "var(--shadow-lg)",
          padding: 24,
          ...dialogFits,
        }}
      >
        <div
          style={{
            display: "flex",
            alignItems: "center",
            justifyContent: "space-between",
            marginBottom: 20,
          }}
        >
          <h3 style={{ fontSize: 16, fontWeight: 600 }}>{title}</h3>
          <button
            type="button"
            aria-label="关闭"
            style={{ ...iconButton, color: "var(--text-tertiary)" }}
            onClick={onClose}
          >
            <X size={18} />
          </button>
        </div>
        <errors.Box />
        {children}
      </div>
    </div>
  );
}

/**
 * An editor dialog: "取消", the close button and Escape close it. `onSubmit` runs after the form's
 * own validation. What was typed survives the lock (see `useKeptState`).
 */
export function EditorDialog({
  title,
  width,
  submitLabel = "保存",
  onSubmit,
  onClose,
  children,
}: {
  title: string;
  width: number;
  submitLabel?: string;
  onSubmit: () => void;
  /** What "取消", the close button and Escape do. */
  onClose: () => void;
  children: ComponentChildren;
}) {
  useDraftLifetime();
  return (
    <DialogFrame title={title} width={width} onClose={onClose}>
      <form
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          onSubmit();
        }}
      >
        {children}
        <div style={dialogButtons}>
          <button type="button" style={secondaryButton} onClick={onClose}>
            取消
          </button>
          <button type="submit" style={primaryButton}>
            {submitLabel}
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}

/** A labelled field: the label above its control, and what is wrong with it below. */
export function Field({
  label,
  space,
  problem,
  children,
}: {
  label: string;
  /** Space below the field, px. */
  space?: number;
  /** The message shown under the control, when its value is refused. */
  problem?: string | null | undefined;
  children: ComponentChildren;
}) {
  return (
    <div style={{ marginBottom: space }}>
      <label style={{ display: "block" }}>
        <span style={fieldLabel}>{label}</span>
        {children}
      </label>
      {problem && (
        <div data-testid="field-problem" aria-live="polite" style={fieldProblem}>
          {problem}
        </div>
      )}
    </div>
  );
}

type InputProps = Omit<
  JSX.InputHTMLAttributes<HTMLInputElement>,
  "value" | "onInput" | "style" | "type"
>;

export function TextInput({
  value,
  onValue,
  style,
  inputRef,
  ...rest
}: InputProps & {
  value: string;
  onValue: (text: string) => void;
  style?: JSX.CSSProperties;
  inputRef?: preact.Ref<HTMLInputElement>;
}) {
  return (
    <input
      {...rest}
      ref={inputRef}
      type="text"
      value={value}
      onInput={(e) => onValue(e.currentTarget.value)}
      style={{ ...inputStyle, ...style }}
    />
  );
}

/**
 * Whether a decimal field's text is a number still being typed ("-", ".", "1e", "1e-"): it is
 * left as typed instead of being rewritten.
 */
const halfTyped = (text: string) => /^\s*[+-]?\d*\.?\d*(?:[eE][+-]?\d*)?\s*$/.test(text);

/**
 * A number field bound to a stored number: a text field with the decimal keyboard, so any number
 * of decimals is taken and no English bubble of the engine comes up; the editors check the value
 * and say what is wrong under the field. Every change is read with `parse` (default: the whole
 * text, "" as 0, anything else unreadable as NaN). The field is rewritten to show the stored
 * number whenever its text means something else (so emptying it shows 0), except while the text
 * is a number being typed or the value is not a finite number.
 */
export function NumberInput({
  value,
  onValue,
  parse = readNumber,
  blankWhenZero = false,
  style,
  ...rest
}: InputProps & {
  value: number;
  onValue: (value: number) => void;
  parse?: (text: string) => number;
  /** Show an empty field instead of 0. */
  blankWhenZero?: boolean;
  style?: JSX.CSSProperties;
}) {
  const ref = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    const field = ref.current;
    if (field === null || !Number.isFinite(value)) return;
    const wanted = blankWhenZero && value === 0 ? "" : String(value);
    const shown = field.value;
    if (shown === wanted || (shown !== "" && Number.isNaN(Number(shown)) && halfTyped(shown)))
      return;
    if (shown === "" || Number(shown) !== value) field.value = wanted;
  });
  return (
    <input
      {...rest}
      ref={ref}
      type="text"
      inputMode="decimal"
      autoComplete="off"
      onInput={(e) => onValue(parse(e.currentTarget.value))}
      style={{ ...inputStyle, ...style }}
    />
  );
}

export function NotesField({
  value,
  onValue,
  space,
}: {
  value: string;
  onValue: (text: string) => void;
  space: number;
}) {
  return (
    <Field label="备注" space={space}>
      <textarea
        rows={2}
        value={value}
        onInput={(e) => onValue(e.currentTarget.value)}
        style={textAreaStyle}
      />
    </Field>
  );
}
