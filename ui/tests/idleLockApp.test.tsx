import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { AppRoot } from "../src/screens/AppRoot";
import { appStore, initialFields } from "../src/store/appStore";
import { installBridge, settle, type Call } from "./fakeBridge";
import { dashboard } from "./fixtures";

const minute = 60_000;
let sent: Call[];

beforeAll(() => {
  window.__KESTROVA_AUTOMATION__ = true;
});
beforeEach(() => appStore.setState(initialFields()));
afterEach(cleanup);

/** Unlocks the books with the given stored idle minutes and waits for the main view. */
async function openBooks(storedMinutes: number) {
  sent = installBridge({
    check_has_master_password: () => true,
    unlock: () => null,
    lock: () => null,
    get_dashboard: () => dashboard,
    get_settings: () => ({
      auto_lock_minutes: storedMinutes,
      default_unit: "个",
      currency_symbol: "¥",
    }),
    save_settings: () => null,
  });
  render(<AppRoot />);
  fireEvent.input(await screen.findByPlaceholderText("主密码"), { target: { value: "pw" } });
  fireEvent.click(screen.getByRole("button", { name: "解锁" }));
  await screen.findByText("商品总数");
  await settle();
}

const advance = async (ms: number) => {
  window.__kestrovaTestClock!.advance(ms);
  await settle();
};
const lockSent = () => sent.filter((c) => c.cmd === "lock").length;

describe("inactivity lock", () => {
  it("locks after the stored idle minutes, counting again from each input", async () => {
    await openBooks(2);
    await advance(2 * minute - 1);
    fireEvent.keyDown(window, { key: "a" });
    await advance(2 * minute - 1);
    fireEvent(document.body, new Event("pointerdown", { bubbles: true }));
    await advance(2 * minute - 1);
    expect(lockSent()).toBe(0);
    expect(screen.getByText("商品总数")).toBeTruthy();

    await advance(1);
    expect(lockSent()).toBe(1);
    expect(await screen.findByRole("button", { name: "解锁" })).toBeTruthy();
  });

  it("applies a newly saved idle time at once, and 0 never locks", async () => {
    await openBooks(30);
    await appStore.getState().saveSettings({
      auto_lock_minutes: 1,
      default_unit: "个",
      currency_symbol: "¥",
    });
    await advance(minute);
    expect(lockSent()).toBe(1);

    cleanup();
    appStore.setState(initialFields());
    await openBooks(0);
    await advance(10_000 * minute);
    expect(lockSent()).toBe(0);
  });
});
