import type { ComponentChildren, ComponentType } from "preact";
import { searchFilter } from "../lib/format";
import { Pencil, Plus, Search, Trash2 } from "../icons";
import { appStore, useAppStore, type EditableRecord } from "../store/appStore";
import type { PageKey } from "../types";
import {
  bodyCell,
  emptyCell,
  headButton,
  headCell,
  iconButton,
  listPage,
  pageTitle,
  table,
  tableArea,
} from "./looks";
import { usePageLoads } from "./usePageLoads";
import { useHover } from "./useHover";

function SearchBox({ placeholder }: { placeholder: string }) {
  const query = useAppStore((s) => s.searchQuery);
  return (
    <div style={{ position: "relative", width: 200 }}>
      <span
        style={{
          position: "absolute",
          left: 10,
          top: "50%",
          transform: "translateY(-50%)",
          color: "var(--text-tertiary)",
          display: "flex",
          pointerEvents: "none",
        }}
      >
        <Search size={16} />
      </span>
      <input
        type="text"
        placeholder={placeholder}
        value={query}
        onInput={(e) => appStore.getState().setSearchQuery(e.currentTarget.value)}
        style={{
          width: "100%",
          padding: "8px 12px 8px 32px",
          borderRadius: "var(--radius)",
          border: "1px solid var(--border)",
          background: "var(--bg-secondary)",
          color: "var(--text-primary)",
          fontSize: 13,
          outline: "none",
        }}
      />
    </div>
  );
}

function HoverRow({ children }: { children: ComponentChildren }) {
  const [hovered, hover] = useHover();
  return (
    <tr
      {...hover}
      style={{
        borderBottom: "1px solid var(--border-light)",
        background: hovered ? "var(--bg-secondary)" : "transparent",
      }}
    >
      {children}
    </tr>
  );
}

/** A body cell with the table's padding; extra look on top. */
export function Cell({ children, style }: { children: ComponentChildren; style?: object }) {
  return <td style={{ ...bodyCell, ...style }}>{children}</td>;
}

/** Edit and delete buttons of a row; delete only after the user confirms `question`. */
export function RowActions({
  record,
  question,
  remove,
}: {
  record: EditableRecord;
  question: string;
  remove: (id: string) => Promise<void>;
}) {
  return (
    <Cell>
      <div style={{ display: "flex", gap: 6 }}>
        <button
          type="button"
          aria-label="编辑"
          style={{ ...iconButton, color: "var(--text-secondary)" }}
          onClick={() => appStore.getState().openEditor(record)}
        >
          <Pencil size={14} />
        </button>
        <button
          type="button"
          aria-label="删除"
          style={{ ...iconButton, color: "var(--danger)" }}
          onClick={() => {
            if (window.confirm(question)) void remove(record.id);
          }}
        >
          <Trash2 size={14} />
        </button>
      </div>
    </Cell>
  );
}

export interface ListPageProps<R> {
  page: PageKey;
  title: string;
  newLabel: string;
  records: R[];
  /** Search box placeholder and the fields it searches; pages without search leave it out. */
  search?: { placeholder: string; fields: (keyof R)[]; noMatchText: string };
  emptyText: string;
  columns: string[];
  /** The cells of one record's row. */
  cells: (record: R) => ComponentChildren;
  editor: ComponentType;
}

/** A page that lists records in a scrolling table and creates them in an editor dialog. */
export function ListPage<R extends { id: string }>(props: ListPageProps<R>) {
  usePageLoads(props.page);
  const query = useAppStore((s) => s.searchQuery);
  const showEditor = useAppStore((s) => s.showEditor);
  const { search, records } = props;
  const shown = search ? searchFilter(records, query, search.fields) : records;
  const emptyText =
    records.length === 0 ? props.emptyText : shown.length === 0 ? search?.noMatchText : null;
  const Editor = props.editor;

  return (
    <div style={listPage}>
      <div
        style={{
          display: "flex",
          alignItems: "center",
          justifyContent: "space-between",
          marginBottom: 16,
        }}
      >
        <h2 style={pageTitle}>{props.title}</h2>
        <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
          {search && <SearchBox placeholder={search.placeholder} />}
          <button type="button" style={headButton} onClick={() => appStore.getState().openEditor()}>
            <Plus size={16} />
            {props.newLabel}
          </button>
        </div>
      </div>
      <div style={tableArea}>
        <table style={table}>
          <thead>
            <tr>
              {props.columns.map((column) => (
                <th key={column} style={headCell}>
                  {column}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {emptyText != null ? (
              <tr>
                <td colSpan={props.columns.length} style={emptyCell}>
                  {emptyText}
                </td>
              </tr>
            ) : (
              shown.map((record) => <HoverRow key={record.id}>{props.cells(record)}</HoverRow>)
            )}
          </tbody>
        </table>
      </div>
      {showEditor && <Editor />}
    </div>
  );
}
