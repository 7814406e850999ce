import { useEffect, useRef, useState } from "preact/hooks";
import { selectArrow, selectStyle } from "./looks";

export interface ComboEntry<R> {
  id: string;
  text: string;
  record: R;
}

/** How many entries the list offers at a time; typing narrows them. */
export const comboLimit = 50;
const comboDelay = 120;

/**
 * A searchable picker in the drop-down look: typing filters the entries through `search` (the
 * backend's queries), arrow keys move through them, Enter or a click chooses one. The first
 * entry, the placeholder, clears the choice. Answers to older texts are dropped.
 */
export function Combobox<R>({
  id,
  placeholder,
  chosen,
  search,
  onChoose,
}: {
  id?: string;
  placeholder: string;
  chosen: ComboEntry<R> | null;
  search: (text: string) => Promise<ComboEntry<R>[]>;
  onChoose: (entry: ComboEntry<R> | null) => void;
}) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [entries, setEntries] = useState<ComboEntry<R>[]>([]);
  const [active, setActive] = useState(0);
  const asked = useRef(0);
  const listId = `${id ?? placeholder}-list`;

  useEffect(() => {
    if (!open) return;
    const ask = ++asked.current;
    const timer = setTimeout(
      () =>
        void search(text).then((found) => {
          if (ask !== asked.current) return;
          setEntries(found);
          setActive((index) => Math.min(index, found.length));
        }),
      text === "" ? 0 : comboDelay,
    );
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `search` is asked anew only when the text or the open state changes
  }, [open, text]);

  const close = () => {
    setOpen(false);
    setText("");
    setActive(0);
  };
  const choose = (index: number) => {
    onChoose(index === 0 ? null : (entries[index - 1] ?? null));
    close();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (!open) return setOpen(true);
      const step = e.key === "ArrowDown" ? 1 : -1;
      setActive((index) => Math.max(0, Math.min(entries.length, index + step)));
    } else if (e.key === "Enter" && open) {
      e.preventDefault();
      choose(active);
    } else if (e.key === "Escape" && open) {
      e.preventDefault();
      e.stopPropagation();
      close();
    }
  };

  const option = (index: number, label: string, key: string) => (
    <li
      key={key}
      id={`${listId}-${index}`}
      role="option"
      aria-selected={index === active}
      onMouseDown={(e) => {
        e.preventDefault(); // keep the focus in the field
        choose(index);
      }}
      onMouseEnter={() => setActive(index)}
      style={{
        padding: "6px 12px",
        cursor: "pointer",
        fontSize: 13,
        color: index === 0 ? "var(--text-tertiary)" : "var(--text-primary)",
        background: index === active ? "var(--bg-secondary)" : "transparent",
        whiteSpace: "nowrap",
        overflow: "hidden",
        textOverflow: "ellipsis",
      }}
    >
      {label}
    </li>
  );

  return (
    <div style={{ position: "relative" }}>
      <input
        id={id}
        type="text"
        role="combobox"
        aria-expanded={open}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={open ? `${listId}-${active}` : undefined}
        placeholder={chosen ? chosen.text : placeholder}
        value={open ? text : (chosen?.text ?? "")}
        onFocus={() => setOpen(true)}
        onClick={() => setOpen(true)}
        onBlur={close}
        onInput={(e) => {
          setText(e.currentTarget.value);
          setActive(0);
          setOpen(true);
        }}
        onKeyDown={onKeyDown}
        style={selectStyle}
      />
      <span aria-hidden="true" style={selectArrow} />
      {open && (
        <ul
          id={listId}
          role="listbox"
          style={{
            position: "absolute",
            left: 0,
            right: 0,
            top: "calc(100% + 4px)",
            zIndex: 10,
            maxHeight: 240,
            overflowY: "auto",
            margin: 0,
            padding: "4px 0",
            listStyle: "none",
            background: "var(--bg-primary)",
            border: "1px solid var(--border)",
            borderRadius: "var(--radius-sm)",
            boxShadow: "var(--shadow-lg)",
          }}
        >
          {option(0, placeholder, "")}
          {entries.map((entry, index) => option(index + 1, entry.text, entry.id))}
        </ul>
      )}
    </div>
  );
}
