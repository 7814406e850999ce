import { describe, expect, it } from "vitest";
import { keysOf } from "../src/lib/format";
import { deleteQuestion, editedParty, editedProduct } from "../src/pages/listSession";
import { party, product } from "./fixtures";

describe("the record the editor is open on", () => {
  const shop = product({ stock: 0 });
  const supplier = party();
  it.each([
    ["a product, even with no stock", shop, shop, null],
    ["a supplier or customer", supplier, null, supplier],
    ["nothing (a new record)", null, null, null],
  ])("%s", (_, record, asProduct, asParty) => {
    expect(editedProduct(record)).toBe(asProduct);
    expect(editedParty(record)).toBe(asParty);
  });
});

it("names the record in the delete question", () => {
  expect(deleteQuestion("供应商", "华东贸易")).toBe("确定删除供应商「华东贸易」？");
});

it("lists the keys of a record keyed by a union, in their order", () => {
  expect(keysOf({ week: 1, month: 2, year: 3 })).toEqual(["week", "month", "year"]);
});
