import { describe, expect, it } from "vitest";
import {
  exportFileName,
  isLowStock,
  money,
  parseDecimal,
  parseLockMinutes,
  partySearchFields,
  productSearchFields,
  searchFilter,
} from "../src/lib/format";
import { party, product } from "./fixtures";

describe("money", () => {
  it.each([
    [0, "0.00"],
    [1234.5, "1234.50"],
    [25, "25.00"],
    [7.5, "7.50"],
    [-3.456, "-3.46"],
    [1234567.891, "1234567.89"],
  ])("%d shows as %s", (value, text) => expect(money(value)).toBe(text));
});

describe("parseDecimal reads a number field's text", () => {
  it.each([
    ["12.34", 12.34],
    ["-5", -5],
    ["", 0],
    ["abc", 0],
    ["3.5kg", 3.5],
    [".5", 0.5],
    ["1e3", 1000],
  ])("%j gives %d", (text, value) => expect(parseDecimal(text)).toBe(value));
});

describe("parseLockMinutes reads the idle minutes", () => {
  it.each([
    ["10", 10],
    ["7.9", 7],
    ["90", 90],
    ["0", 5],
    ["", 5],
    ["x", 5],
  ])("%j gives %d", (text, value) => expect(parseLockMinutes(text)).toBe(value));
});

describe("isLowStock", () => {
  it.each([
    [5, 5, true],
    [4, 5, true],
    [5.01, 5, false],
    [-3, 0, false],
    [0, -1, false],
  ])("stock %d with threshold %d is low: %s", (stock, min_stock, low) =>
    expect(isLowStock({ stock, min_stock })).toBe(low),
  );
});

describe("searchFilter", () => {
  const products = [
    product({ id: "a", name: "abc-1", category: "" }),
    product({ id: "b", name: "鼠标", category: "电子产品" }),
    product({ id: "c", name: "USB 线", category: "配件" }),
  ];
  const ids = (query: string) =>
    searchFilter(products, query, productSearchFields).map((p) => p.id);

  it.each([
    ["", ["a", "b", "c"]],
    ["ABC", ["a"]],
    ["电子", ["b"]],
    [" ", ["c"]],
    ["usb ", ["c"]],
    ["none", []],
  ])("products for %j: %j", (query, expected) => expect(ids(query)).toEqual(expected));

  it("finds a supplier by its contact person but not by phone or address", () => {
    const suppliers = [
      party({ id: "s1", name: "华强电子", contact: "张三" }),
      party({ id: "s2", name: "宏达", contact: "李四", phone: "张", address: "张家口" }),
    ];
    expect(searchFilter(suppliers, "张", partySearchFields).map((s) => s.id)).toEqual(["s1"]);
  });
});

describe("exportFileName", () => {
  it.each([
    // 07:00 on 1 March in a zone eight hours ahead of UTC is still 28 February in UTC.
    ["2025-03-01T07:00:00+08:00", "Kestrova_数据导出_2025-02-28.json"],
    ["2025-03-01T08:00:00+08:00", "Kestrova_数据导出_2025-03-01.json"],
    ["2024-12-31T23:59:59Z", "Kestrova_数据导出_2024-12-31.json"],
  ])("at %s the file is %s", (time, name) => expect(exportFileName(new Date(time))).toBe(name));
});
