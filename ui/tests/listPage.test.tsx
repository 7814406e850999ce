import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { afterEach, expect, it } from "vitest";
import { ListPage, type ListSession } from "../src/components/ListPage";

interface Row {
  id: string;
  name: string;
}

const books: Row[] = [
  { id: "a", name: "苹果" },
  { id: "b", name: "香蕉" },
];
/** The ids of the rows drawn, in order. */
let drawn: string[] = [];
const cells = (row: Row) => {
  drawn.push(row.id);
  return <td>{row.name}</td>;
};
const read = async (text: string) => {
  const rows = books.filter((row) => row.name.includes(text));
  return { total: rows.length, rows };
};
const noReload = () => () => {};
const Editor = () => <div role="dialog">编辑器</div>;

/** A list page with its session held in local state, as a page holds it from the store. */
function Harness() {
  const [query, setQuery] = useState("");
  const [editorOpen, setEditorOpen] = useState(false);
  const session: ListSession = {
    query,
    setQuery,
    version: 0,
    registerReload: noReload,
    editorOpen,
    openEditor: () => setEditorOpen(true),
  };
  return (
    <ListPage
      session={session}
      title="水果"
      newLabel="新增"
      read={read}
      search={{ placeholder: "搜索...", fields: ["name"], noMatchText: "没有匹配" }}
      emptyText="暂无"
      columns={["名称"]}
      cells={cells}
      editor={Editor}
    />
  );
}

afterEach(() => {
  cleanup();
  drawn = [];
});

it("draws no row again when the search text changes or the editor opens", async () => {
  render(<Harness />);
  await waitFor(() => expect(screen.getAllByRole("row")).toHaveLength(3));
  expect(new Set(drawn)).toEqual(new Set(["a", "b"]));
  drawn = [];

  // The short book is filtered at once; the row kept is the same record with the same cells.
  fireEvent.input(screen.getByPlaceholderText("搜索..."), { target: { value: "苹" } });
  await waitFor(() => expect(screen.getAllByRole("row")).toHaveLength(2));
  fireEvent.click(screen.getByRole("button", { name: /新增/ }));
  expect(await screen.findByRole("dialog")).toBeTruthy();
  expect(drawn).toEqual([]);
});
