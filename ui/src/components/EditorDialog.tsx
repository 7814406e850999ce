import type { ComponentChildren, JSX } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { parseDecimal } from "../lib/format";
import { X } from "../icons";
import { appStore } from "../store/appStore";
import {
  backdropColour,
  fieldLabel,
  iconButton,
  inputStyle,
  primaryButton,
  secondaryButton,
  textAreaStyle,
} from "./looks";

/** A form's local state, filled once, and a setter per key. */
export function useForm<F extends object>(initial: () => F) {
  const [form, setForm] = useState(initial);
  const setField =
    <K extends keyof F>(key: K) =>
    (value: F[K]) =>
      setForm((current) => ({ ...current, [key]: value }));
  return [form, setField, setForm] as const;
}

/**
 * An editor dialog over a dimmed, blurred backdrop. Neither a click on the backdrop nor Escape
 * closes it; "取消" and the close button do. `onSubmit` runs after the form's own validation.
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
  /** What "取消" and the close button do; by default they close the store's editor. */
  onClose?: () => void;
  children: ComponentChildren;
}) {
  const close = onClose ?? (() => appStore.getState().closeEditor());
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
        role="dialog"
        aria-label={title}
        style={{
          width,
          background: "var(--bg-primary)",
          borderRadius: "var(--radius-lg)",
          boxShadow: "var(--shadow-lg)",
          padding: 24,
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
            onClick={close}
          >
            <X size={18} />
          </button>
        </div>
        <form
          onSubmit={(event) => {
            event.preventDefault();
            onSubmit();
          }}
        >
          {children}
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 10 }}>
            <button type="button" style={secondaryButton} onClick={close}>
              取消
            </button>
            <button type="submit" style={primaryButton}>
              {submitLabel}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}

/** A labelled field: the label above its control. */
export function Field({
  label,
  space,
  children,
}: {
  label: string;
  /** Space below the field, px. */
  space?: number;
  children: ComponentChildren;
}) {
  return (
    <label style={{ display: "block", marginBottom: space }}>
      <span style={fieldLabel}>{label}</span>
      {children}
    </label>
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
 * A number field bound to a stored number. Every change is read with `parse`; the field is
 * rewritten to show the stored number whenever its text means something else (so emptying it
 * shows 0), except while the user is halfway through typing a number the engine cannot read yet.
 */
export function NumberInput({
  value,
  onValue,
  parse = parseDecimal,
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
    if (field === null || field.validity.badInput) return;
    const wanted = blankWhenZero && value === 0 ? "" : String(value);
    const shown = field.value;
    if (shown !== wanted && (shown === "" || Number(shown) !== value)) field.value = wanted;
  });
  return (
    <input
      {...rest}
      ref={ref}
      type="number"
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
