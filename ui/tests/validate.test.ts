import { describe, expect, it } from "vitest";
import { firstField, focusables, trappedTarget } from "../src/lib/focusTrap";
import { messages, nameProblem, numberProblem, readNumber } from "../src/lib/validate";
import { productForm, productProblems } from "../src/pages/ProductsPage";
import { stockProblems } from "../src/pages/StockPage";

describe("readNumber reads a decimal field's whole text", () => {
  it.each([
    ["", 0],
    ["  ", 0],
    ["4.125", 4.125],
    ["0.125", 0.125],
    [" 12 ", 12],
    ["-3", -3],
    ["1e16", 1e16],
    ["1e400", Infinity],
    ["abc", NaN],
    ["12abc", NaN],
    ["-", NaN],
    ["1,5", NaN],
  ])("%j is %d", (text, value) => expect(readNumber(text)).toBe(value));
});

describe("numberProblem", () => {
  it.each<[number, "any" | "nonNegative" | "positive", string | null]>([
    [0, "nonNegative", null],
    [4.125, "nonNegative", null],
    [1e15, "nonNegative", null],
    [-1e15, "any", null],
    [-0.01, "nonNegative", messages.negative],
    [-3, "nonNegative", messages.negative],
    [1e15 + 2, "nonNegative", messages.outOfRange],
    [-1e16, "nonNegative", messages.outOfRange],
    [Infinity, "positive", messages.outOfRange],
    [NaN, "positive", messages.notNumber],
    [NaN, "any", messages.notNumber],
    [0, "positive", messages.quantity],
    [-1, "positive", messages.quantity],
    [0.125, "positive", null],
  ])("%d as %s: %j", (value, rule, problem) => expect(numberProblem(value, rule)).toBe(problem));
});

describe("the editors' checks", () => {
  it.each([
    ["", messages.name],
    ["   ", messages.name],
    [" a ", null],
  ])("a name %j: %j", (name, problem) => expect(nameProblem(name)).toBe(problem));

  it("refuses a product's blank name and negative or huge figures, the stock only when new", () => {
    const form = { ...productForm(null), name: " ", buy_price: -1, sell_price: 1e16, stock: -3 };
    expect(productProblems(form, true)).toEqual({
      name: messages.productName,
      buy_price: messages.negative,
      sell_price: messages.outOfRange,
      stock: messages.negative,
    });
    expect(productProblems({ ...form, min_stock: -2 }, false)).toEqual({
      name: messages.productName,
      buy_price: messages.negative,
      sell_price: messages.outOfRange,
      min_stock: messages.negative,
    });
    expect(productProblems({ ...productForm(null), name: "可乐", buy_price: 4.125 }, true)).toEqual(
      {},
    );
  });

  it("refuses a movement without product, with a quantity not above 0 or a bad price", () => {
    const form = { product_id: "", party_id: "", quantity: 0, unit_price: -1, notes: "" };
    expect(stockProblems(form)).toEqual({
      product_id: messages.product,
      quantity: messages.quantity,
      unit_price: messages.negative,
    });
    expect(stockProblems({ ...form, product_id: "p1", quantity: 0.125, unit_price: 0 })).toEqual(
      {},
    );
  });
});

describe("focus trap", () => {
  const dialog = () => {
    const box = document.createElement("div");
    box.innerHTML = `
      <button id="close">x</button>
      <span tabindex="-1">not reached</span>
      <input id="name" />
      <input id="gone" disabled />
      <div hidden><input id="hidden" /></div>
      <textarea id="notes"></textarea>
      <button id="cancel">取消</button>
      <button id="save">保存</button>`;
    return box;
  };

  it("lists the controls Tab visits and starts in the first field", () => {
    const box = dialog();
    expect(focusables(box).map((e) => e.id)).toEqual(["close", "name", "notes", "cancel", "save"]);
    expect(firstField(box)?.id).toBe("name");
    box.querySelector("#cancel")!.setAttribute("data-autofocus", "");
    expect(firstField(box)?.id).toBe("cancel");
  });

  it.each<[string | null, boolean, string | null]>([
    ["save", false, "close"], // Tab on the last wraps to the first
    ["close", true, "save"], // Shift+Tab on the first wraps to the last
    ["name", false, null], // inside: the browser's own move
    ["notes", true, null],
    [null, false, "close"], // focus outside the dialog comes back in
    [null, true, "save"],
  ])("from %s (back: %s) goes to %s", (from, back, to) => {
    const box = dialog();
    const order = focusables(box);
    const current = from ? box.querySelector(`#${from}`) : document.body;
    expect(trappedTarget(order, current, back)?.id ?? null).toBe(to);
  });

  it("has nowhere to go in a dialog without controls", () => {
    expect(trappedTarget([], null, false)).toBeNull();
  });
});
