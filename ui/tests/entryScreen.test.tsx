import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AppRoot } from "../src/screens/AppRoot";
import { appStore, initialFields } from "../src/store/appStore";
import { installBridge, settle, type Call } from "./fakeBridge";
import { dashboard } from "./fixtures";

let sent: Call[];

async function showEntry(hasPassword: boolean, unlockAnswer?: () => unknown) {
  sent = installBridge({
    check_has_master_password: () => hasPassword,
    setup_master_password: () => null,
    unlock: unlockAnswer ?? (() => null),
    get_dashboard: () => dashboard,
    get_settings: () => ({ auto_lock_minutes: 5, default_unit: "个", currency_symbol: "¥" }),
  });
  render(<AppRoot />);
  await screen.findByPlaceholderText("主密码");
}

const type = (placeholder: string, text: string) =>
  fireEvent.input(screen.getByPlaceholderText(placeholder), { target: { value: text } });
const passwordCommands = () =>
  sent.filter((c) => c.cmd === "setup_master_password" || c.cmd === "unlock");

beforeEach(() => appStore.setState(initialFields()));
afterEach(cleanup);

describe("entry screen", () => {
  it("keeps the submit disabled until a password is typed", async () => {
    await showEntry(true);
    const button = screen.getByRole<HTMLButtonElement>("button", { name: "解锁" });
    expect(button.disabled).toBe(true);
    fireEvent.submit(button.form!);
    expect(passwordCommands()).toEqual([]);
    type("主密码", "x");
    expect(button.disabled).toBe(false);
  });

  it.each([
    ["an empty confirmation", "secret-123", ""],
    ["a trailing space", "secret-123", "secret-123 "],
  ])("refuses %s with the mismatch message and sends nothing", async (_, password, again) => {
    await showEntry(false);
    expect(screen.getByText("首次使用，请设置主密码")).toBeTruthy();
    type("主密码", password);
    type("确认主密码", again);
    fireEvent.click(screen.getByRole("button", { name: "设置密码" }));
    expect(screen.getByText("两次输入的密码不一致")).toBeTruthy();
    expect(passwordCommands()).toEqual([]);
    expect(screen.getByPlaceholderText<HTMLInputElement>("确认主密码").value).toBe(again);
  });

  it("unmasks both fields together", async () => {
    await showEntry(false);
    const fields = () =>
      ["主密码", "确认主密码"].map((p) => screen.getByPlaceholderText<HTMLInputElement>(p).type);
    expect(fields()).toEqual(["password", "password"]);
    fireEvent.click(screen.getByTestId("visibility-toggle"));
    expect(fields()).toEqual(["text", "text"]);
  });

  it("comes back empty, focused and with the backend's text after a refusal", async () => {
    await showEntry(true, () => {
      throw "主密码错误";
    });
    type("主密码", "wrong");
    fireEvent.click(screen.getByRole("button", { name: "解锁" }));
    await screen.findByText("主密码错误");
    const field = screen.getByPlaceholderText<HTMLInputElement>("主密码");
    expect(field.value).toBe("");
    expect(field.type).toBe("password");
    expect(document.activeElement).toBe(field);
    expect(passwordCommands()).toEqual([{ cmd: "unlock", args: { password: "wrong" } }]);
  });

  it("opens the main view with the password sent exactly as typed", async () => {
    await showEntry(false);
    type("主密码", " pass word ");
    type("确认主密码", " pass word ");
    fireEvent.click(screen.getByRole("button", { name: "设置密码" }));
    await screen.findByText("商品总数");
    await settle();
    expect(passwordCommands()).toEqual([
      { cmd: "setup_master_password", args: { password: " pass word " } },
    ]);
  });
});
