import { Component, type ComponentChildren, type ComponentType } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { Pencil, Plus, Search, Trash2 } from "../icons";
import { searchFilter } from "../lib/format";
import type { QueryPage } from "../types";
import {
  bodyCell,
  clippedCell,
  emptyCell,
  figureCell,
  headButton,
  headCell,
  listPage,
  pageTitle,
  table,
  tableArea,
  textShare,
} from "./looks";
import { useDebounced, useListWindow, windowRows } from "./useListWindow";
import "./listPage.css";

function SearchBox({
  placeholder,
  query,
  onQuery,
}: {
  placeholder: string;
  query: string;
  onQuery: (text: string) => void;
}) {
  return (
    <div class="list-search">
      <span class="list-search-icon">
        <Search size={16} />
      </span>
      <input
        type="text"
        placeholder={placeholder}
        value={query}
        onInput={(e) => onQuery(e.currentTarget.value)}
      />
    </div>
  );
}

interface RowProps<R> {
  record: R;
  /** The page's cells: a row is drawn again when the page hands over another function. */
  cells: (record: R) => ComponentChildren;
}

/**
 * One record's row. It is drawn again only for another record object or another `cells`, so
 * that a scroll, which moves the window by a few rows, renders only the rows coming into it,
 * and typing in the search box or opening the editor renders none.
 */
class ListRow<R> extends Component<RowProps<R>> {
  override shouldComponentUpdate(next: RowProps<R>) {
    return next.record !== this.props.record || next.cells !== this.props.cells;
  }
  override render() {
    return (
      <tr data-row="" class="list-row">
        {this.props.cells(this.props.record)}
      </tr>
    );
  }
}

/** A body cell with the table's padding; extra look on top. */
export function Cell({
  children,
  style,
  title,
}: {
  children: ComponentChildren;
  style?: object;
  title?: string;
}) {
  return (
    <td style={{ ...bodyCell, ...style }} title={title}>
      {children}
    </td>
  );
}

/** A figure's cell: right-aligned, digits of one width. */
export function FigureCell({ children, style }: { children: ComponentChildren; style?: object }) {
  return <Cell style={{ ...figureCell, ...style }}>{children}</Cell>;
}

/** A cell of a text that may be long: cut with an ellipsis, the whole text shown on hover. */
export function TextCell({ text, style }: { text: string; style?: object }) {
  return (
    <Cell style={{ ...clippedCell, ...style }} title={text}>
      {text}
    </Cell>
  );
}

/** Edit and delete buttons of a row, with further actions (`extra`) between them. */
export function RowActions({
  onEdit,
  onDelete,
  extra,
}: {
  onEdit: () => void;
  /** Asks before anything is deleted: the page knows what to ask. */
  onDelete: () => void;
  extra?: ComponentChildren;
}) {
  return (
    <Cell>
      <div class="row-actions">
        <button type="button" aria-label="编辑" class="row-action" onClick={onEdit}>
          <Pencil size={14} />
        </button>
        {extra}
        <button type="button" aria-label="删除" class="row-action danger" onClick={onDelete}>
          <Trash2 size={14} />
        </button>
      </div>
    </Cell>
  );
}

/** A list this long is rendered whole, as a short list always was. */
const wholeListRows = 300;
/** The height of a one-line row before one is measured. */
const defaultRowHeight = 41;
/** How long the search text must stay unchanged before the list is read again. */
export const searchDelay = 120;

/** What a list page shares with the rest of the program: the search text, reloads, the editor. */
export interface ListSession {
  /** The search box's text, as typed. */
  query: string;
  setQuery: (text: string) => void;
  /** Raised whenever the list must be read again (the page shown anew). */
  version: number;
  /** Registers the list's reload, to run after every change; returns its removal. */
  registerReload: (reload: () => Promise<void>) => () => void;
  /** Whether the page's editor is open; `openEditor` opens it for a new record. */
  editorOpen: boolean;
  openEditor: () => void;
}

export interface ListPageProps<R, A extends QueryPage<R>> {
  session: ListSession;
  title: string;
  newLabel: string;
  /**
   * Reads one window of the list, filtered by the (debounced) search text; with `all`, the
   * other filters (time range) are left out too, to tell an empty book from no matches.
   */
  read: (text: string, offset: number, limit: number, all?: boolean) => Promise<A | null>;
  /** Whatever else the list depends on (sort, time range), as text. */
  readKey?: string;
  /**
   * Search box placeholder and the fields the backend searches, which a short list filters
   * at once while the backend is asked.
   */
  search?: { placeholder: string; fields: (keyof R)[]; noMatchText: string };
  emptyText: string;
  columns: string[];
  /** The columns of figures, whose heads align right over them. */
  figureColumns?: string[];
  /** The columns of long texts (`TextCell`), which share the width the others leave. */
  textColumns?: string[];
  /** A column head's content when it is more than its name (a sort arrow). */
  head?: (column: string, index: number) => ComponentChildren;
  /** Controls under the head row (the stock pages' time range and sums). */
  toolbar?: (answer: A | null) => ComponentChildren;
  /** Whether the list has filters beyond the search text, for the empty text. */
  filtered?: boolean;
  /**
   * The cells of one record's row. Rows are drawn again only when this function changes: keep it
   * the same (`useCallback`) for as long as what it shows stays the same.
   */
  cells: (record: R) => ComponentChildren;
  editor: ComponentType;
}

/**
 * A page that lists records in a scrolling table and creates them in an editor dialog. Only the
 * rows in view (and a margin) are read and rendered; spacers above and below give the scroll
 * bar the whole list's height.
 */
export function ListPage<R extends { id: string }, A extends QueryPage<R>>(
  props: ListPageProps<R, A>,
) {
  const { query, version, registerReload } = props.session;
  const text = useDebounced(props.search ? query : "", searchDelay);
  const { read } = props;
  const scope = JSON.stringify([text, props.readKey ?? ""]);
  const list = useListWindow<R, A>(
    (offset, limit) => read(text, offset, limit),
    `${version} ${scope}`,
  );

  const area = useRef<HTMLDivElement>(null);
  // A new text, order or range starts at the top of its list, once its first rows are there:
  // until then the rows of the last answer stay in place.
  const shownScope = list.key?.slice(list.key.indexOf(" ") + 1) ?? null;
  const lastScope = useRef(shownScope);
  useLayoutEffect(() => {
    if (shownScope === lastScope.current) return;
    lastScope.current = shownScope;
    if (area.current && area.current.scrollTop !== 0) {
      area.current.scrollTop = 0;
      measure();
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a change of scope scrolls
  }, [shownScope]);
  const [view, setView] = useState({
    top: 0,
    height: 800,
    rowHeight: defaultRowHeight,
    headHeight: 40,
  });
  const measuredRow = useRef(false);
  const measure = () => {
    const element = area.current;
    if (!element) return;
    const head = element.querySelector("thead");
    // The row height is taken once, from the first loaded row: rows of other heights (a
    // wrapped note) must not move the window, or window and height chase each other.
    const row = measuredRow.current
      ? null
      : element.querySelector<HTMLElement>("tbody tr[data-row]:not([data-pending])");
    if (row?.offsetHeight) measuredRow.current = true;
    const next = {
      top: element.scrollTop,
      height: element.clientHeight,
      rowHeight: row?.offsetHeight || view.rowHeight,
      headHeight: head?.offsetHeight ?? view.headHeight,
    };
    // Only a change of the rendered rows renders the page again: most scroll frames move
    // within the window's step and cost no script at all.
    const [from, to] = windowRows(next, Infinity);
    const [shownFrom, shownTo] = windowRows(view, Infinity);
    if (
      from !== shownFrom ||
      to !== shownTo ||
      next.height !== view.height ||
      next.rowHeight !== view.rowHeight ||
      next.headHeight !== view.headHeight
    )
      setView(next);
  };
  useLayoutEffect(measure);

  const total = list.total;
  const whole = total <= wholeListRows;
  const [first, last] = whole ? [0, total] : windowRows(view, total);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- asked again only when the window or the answer changes
  useLayoutEffect(() => list.need(first, last), [first, last, list.head]);

  // A short, unfiltered book is kept whole, so that typing filters it at once, as it always
  // did; the debounced answer of the backend then shows the same rows.
  const book = useRef<{ key: string; rows: R[] } | null>(null);
  const bookKey = `${props.readKey ?? ""} ${version}`;
  if (text === "" && !props.filtered && list.head && total <= wholeListRows) {
    const rows: R[] = [];
    for (let index = 0; index < total; ++index) {
      const record = list.row(index);
      if (record) rows.push(record);
    }
    if (rows.length === total) book.current = { key: bookKey, rows };
  }
  const reload = list.reload;
  useEffect(
    () =>
      registerReload(async () => {
        book.current = null;
        await reload();
      }),
    [registerReload, reload],
  );
  // The short book's rows filtered by the text typed, until the backend's answer to it comes.
  const bookRows = book.current?.key === bookKey ? book.current.rows : null;
  const instant =
    props.search && query !== text && bookRows
      ? { rows: searchFilter(bookRows, query, props.search.fields), bookSize: bookRows.length }
      : null;

  // Whether an empty answer means an empty book or only no matches.
  const [bookTotal, setBookTotal] = useState<{ head: A; total: number } | null>(null);
  const narrowed = text !== "" || props.filtered === true;
  useEffect(() => {
    const head = list.head;
    if (!head || head.total > 0 || !narrowed) return;
    void read("", 0, 0, true).then(
      (answer) => answer && setBookTotal({ head, total: answer.total }),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- asked once per answer
  }, [list.head]);

  const loaded = list.head != null;
  const shownTotal = instant ? instant.rows.length : total;
  const emptyBook = instant
    ? instant.bookSize === 0
    : !narrowed || (bookTotal?.head === list.head && bookTotal.total === 0);
  const emptyText =
    !loaded || shownTotal > 0
      ? null
      : emptyBook
        ? props.emptyText
        : (props.search?.noMatchText ?? props.emptyText);
  const Editor = props.editor;

  const shown: ComponentChildren[] = [];
  if (instant)
    for (const record of instant.rows)
      shown.push(<ListRow key={record.id} record={record} cells={props.cells} />);
  else
    for (let index = first; index < last; ++index) {
      const record = list.row(index);
      shown.push(
        record ? (
          <ListRow key={record.id} record={record} cells={props.cells} />
        ) : (
          <tr
            key={`pending-${index}`}
            data-row=""
            data-pending=""
            style={{ height: view.rowHeight }}
          >
            <td colSpan={props.columns.length} />
          </tr>
        ),
      );
    }
  const spacer = (rows: number) =>
    rows > 0 && (
      <tr aria-hidden="true" style={{ height: rows * view.rowHeight }}>
        <td colSpan={props.columns.length} style={{ padding: 0 }} />
      </tr>
    );

  return (
    <div style={listPage}>
      <div class="list-head">
        <h2 style={pageTitle}>{props.title}</h2>
        <div class="list-head-controls">
          {props.search && (
            <SearchBox
              placeholder={props.search.placeholder}
              query={query}
              onQuery={props.session.setQuery}
            />
          )}
          <button type="button" style={headButton} onClick={props.session.openEditor}>
            <Plus size={16} />
            {props.newLabel}
          </button>
        </div>
      </div>
      {props.toolbar?.(list.head)}
      <div ref={area} style={tableArea} onScroll={measure}>
        <table style={table}>
          <thead>
            <tr>
              {props.columns.map((column, index) => (
                <th
                  key={column}
                  style={{
                    ...headCell,
                    ...(props.figureColumns?.includes(column) ? { textAlign: "right" } : {}),
                    ...(props.textColumns?.includes(column)
                      ? { width: textShare(props.textColumns.length) }
                      : {}),
                  }}
                >
                  {props.head ? props.head(column, index) : column}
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
              <>
                {!instant && spacer(first)}
                {shown}
                {!instant && spacer(total - last)}
              </>
            )}
          </tbody>
        </table>
      </div>
      {props.session.editorOpen && <Editor />}
    </div>
  );
}
