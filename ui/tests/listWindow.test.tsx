import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, expect, it } from "vitest";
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
