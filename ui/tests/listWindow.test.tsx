import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { rowMargin, windowRows, windowStep } from "../src/components/useListWindow";
import { MainView } from "../src/screens/MainView";
import { appStore, initialFields } from "../src/store/appStore";
import { installBridge, type Call } from "./fakeBridge";
import { product } from "./fixtures";

const settings = { auto_lock_minutes: 5, default_unit: "个", currency_symbol: "¥" };
const names = () =>
  screen
    .getAllByRole("row")
    .slice(1)
    .map((row) => row.querySelector("td")?.textContent);
const delay = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

beforeEach(() => appStore.setState(initialFields()));
afterEach(cleanup);

it("drops the answer to an older search text that arrives after a newer one", async () => {
  const books = [product({ id: "p1", name: "apple" }), product({ id: "p2", name: "apricot" })];
  const sent: Call[] = installBridge({
    get_settings: () => settings,
    query_products: async (args) => {
      const { text } = args.query as { text: string };
      await delay(text === "a" ? 400 : 10); // the first text's answer comes last
      const rows = books.filter((p) => p.name.includes(text));
      return { total: rows.length, rows };
    },
  });
  appStore.setState({ ...initialFields(), view: "main", loading: false, page: "products" });
  render(<MainView />);
  await waitFor(() => expect(names()).toEqual(["apple", "apricot"]));
  const box = screen.getByPlaceholderText("搜索商品...");
  fireEvent.input(box, { target: { value: "a" } });
  await delay(200); // past the debounce: the slow read of "a" is on its way
  fireEvent.input(box, { target: { value: "apr" } });
  await waitFor(() => expect(names()).toEqual(["apricot"]));
  await delay(500); // the answer for "a" has come and gone
  expect(names()).toEqual(["apricot"]);
  const texts = sent
    .filter((c) => c.cmd === "query_products")
    .map((c) => (c.args.query as { text: string }).text);
  expect(texts).toEqual(["", "a", "apr"]);
});

it("reads the products page's list once when the page is shown", async () => {
  const sent = installBridge({
    get_settings: () => settings,
    get_dashboard: () => null,
    get_products: () => [product()],
  });
  appStore.setState({ ...initialFields(), view: "main", loading: false, page: "dashboard" });
  render(<MainView />);
  await delay(100);
  appStore.getState().setPage("products");
  await waitFor(() => expect(names()).toHaveLength(1));
  await delay(100);
  const reads = sent.map((c) => c.cmd).filter((cmd) => cmd !== "get_settings");
  expect(reads).toEqual(["get_dashboard", "query_products"]);
});

it("keeps the rows of the last answer in place until the answer to a new text arrives", async () => {
  const books = Array.from({ length: 500 }, (_, i) =>
    product({ id: `p${i}`, name: `item${String(i).padStart(3, "0")}` }),
  );
  let release: () => void = () => {};
  installBridge({
    get_settings: () => settings,
    query_products: async (args) => {
      const { text, offset, limit } = args.query as { text: string; offset: number; limit: number };
      if (text !== "") await new Promise<void>((resolve) => (release = resolve));
      const rows = books.filter((p) => p.name.includes(text));
      return { total: rows.length, rows: rows.slice(offset, offset + limit) };
    },
  });
  appStore.setState({ ...initialFields(), view: "main", loading: false, page: "products" });
  render(<MainView />);
  await waitFor(() => expect(names()[0]).toBe("item000"));
  const before = names();
  fireEvent.input(screen.getByPlaceholderText("搜索商品..."), { target: { value: "item49" } });
  await delay(300); // past the debounce: the read of "item49" waits for its answer
  expect(names()).toEqual(before);
  release();
  await waitFor(() => expect(names().filter(Boolean)).toEqual(books.slice(490).map((p) => p.name)));
});

it("shows a short book filtered at once while the answer to a cleared search is on its way", async () => {
  const books = [product({ id: "p1", name: "apple" }), product({ id: "p2", name: "pear" })];
  let hold = false;
  let release: () => void = () => {};
  installBridge({
    get_settings: () => settings,
    query_products: async (args) => {
      const { text } = args.query as { text: string };
      if (hold) await new Promise<void>((resolve) => (release = resolve));
      const rows = books.filter((p) => p.name.includes(text));
      return { total: rows.length, rows };
    },
  });
  appStore.setState({ ...initialFields(), view: "main", loading: false, page: "products" });
  render(<MainView />);
  await waitFor(() => expect(names()).toEqual(["apple", "pear"]));
  const box = screen.getByPlaceholderText("搜索商品...");
  fireEvent.input(box, { target: { value: "zzz" } });
  await screen.findByText("没有匹配的商品");
  hold = true;
  fireEvent.input(box, { target: { value: "" } });
  expect(names()).toEqual(["apple", "pear"]);
  await delay(300); // past the debounce: the read of "" waits for its answer
  expect(names()).toEqual(["apple", "pear"]);
  expect(screen.queryByText("没有匹配的商品")).toBeNull();
  release();
  await delay(50);
  expect(names()).toEqual(["apple", "pear"]);
});

describe("the rows a list window renders", () => {
  const view = { top: 0, height: 400, rowHeight: 40, headHeight: 40 };
  const visible = (top: number): [number, number] => [
    Math.max(0, Math.floor((top - view.headHeight) / view.rowHeight)),
    Math.ceil((top - view.headHeight + view.height) / view.rowHeight),
  ];
  it.each([0, 40, 100, 333, 4_000, 40_000, 399_000])(
    "covers the rows in view and a margin at %i px",
    (top) => {
      const total = 10_000;
      const [first, last] = windowRows({ ...view, top }, total);
      const [from, to] = visible(top);
      expect(first % windowStep === 0 || last === total).toBe(true);
      expect(first).toBeLessThanOrEqual(Math.max(0, Math.min(from - rowMargin, total - 1)));
      expect(last).toBeGreaterThanOrEqual(Math.min(total, to + rowMargin));
      expect(last - first).toBeLessThan(
        view.height / view.rowHeight + 2 * rowMargin + 2 * windowStep,
      );
    },
  );
  it("stays the same while the scroll moves within a step, and moves by a step", () => {
    const at = (top: number) => windowRows({ ...view, top }, 10_000);
    // 1,720 px puts row 42 at the top: rows from 32 (its margin) on, a step's start.
    expect(at(1_720)).toEqual(at(1_720 + windowStep * view.rowHeight - 1));
    expect(at(1_720 + windowStep * view.rowHeight)[0]).toBe(at(1_720)[0] + windowStep);
  });
  it.each([
    [0, [0, 0]],
    [5, [0, 5]],
    [60, [22, 60]],
  ])("is clamped to a list of %i rows", (total, rows) => {
    expect(windowRows({ ...view, top: 99_999 }, total)).toEqual(rows);
  });
});
