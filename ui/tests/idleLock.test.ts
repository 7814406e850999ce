import { afterEach, describe, expect, it, vi } from "vitest";
import { IdleTimer, ManualClock, realClock } from "../src/store/idleLock";

const minute = 60_000;

function timer(minutes: number) {
  const clock = new ManualClock();
  let fired = 0;
  const idle = new IdleTimer(clock, () => fired++);
  idle.configure(minutes);
  return { clock, idle, fired: () => fired };
}

describe("IdleTimer", () => {
  it("fires once the idle minutes have passed, not a moment before", () => {
    const t = timer(5);
    t.clock.advance(5 * minute - 1);
    expect(t.fired()).toBe(0);
    t.clock.advance(1);
    expect(t.fired()).toBe(1);
  });

  it("counts again from each activity", () => {
    const t = timer(5);
    t.clock.advance(4 * minute);
    t.idle.activity();
    t.clock.advance(4 * minute);
    expect(t.fired()).toBe(0);
    t.clock.advance(minute);
    expect(t.fired()).toBe(1);
  });

  it("fires once per idle stretch", () => {
    const t = timer(1);
    t.clock.advance(10 * minute);
    expect(t.fired()).toBe(1);
    t.idle.activity();
    t.clock.advance(minute);
    expect(t.fired()).toBe(2);
  });

  it("never fires with 0 minutes", () => {
    const t = timer(0);
    t.clock.advance(1000 * minute);
    expect(t.fired()).toBe(0);
  });

  it("applies a new idle time at once, counting from the change", () => {
    const t = timer(5);
    t.clock.advance(4 * minute);
    t.idle.configure(2);
    t.clock.advance(2 * minute - 1);
    expect(t.fired()).toBe(0);
    t.clock.advance(1);
    expect(t.fired()).toBe(1);
    t.idle.configure(0);
    t.idle.activity();
    t.clock.advance(100 * minute);
    expect(t.fired()).toBe(1);
  });

  it("stops when told", () => {
    const t = timer(1);
    t.idle.stop();
    t.clock.advance(10 * minute);
    expect(t.fired()).toBe(0);
  });
});

describe("realClock", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("waits out delays longer than a browser timer can hold", () => {
    vi.useFakeTimers();
    let fired = 0;
    const idle = new IdleTimer(realClock, () => fired++);
    idle.configure(50_000); // 3e9 ms, past the 2^31 - 1 ms a single timer allows
    vi.advanceTimersByTime(2_147_483_647);
    expect(fired).toBe(0);
    vi.advanceTimersByTime(50_000 * minute - 2_147_483_647 - 1);
    expect(fired).toBe(0);
    vi.advanceTimersByTime(1);
    expect(fired).toBe(1);
  });

  it("cancels every step", () => {
    vi.useFakeTimers();
    let fired = 0;
    const idle = new IdleTimer(realClock, () => fired++);
    idle.configure(50_000);
    vi.advanceTimersByTime(2_147_483_647 + 10);
    idle.stop();
    vi.advanceTimersByTime(100_000 * minute);
    expect(fired).toBe(0);
  });
});
