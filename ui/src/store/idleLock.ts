/** A source of time for the inactivity lock: real timers, or a clock that tests move by hand. */
export interface IdleClock {
  /** Calls `fire` once after `ms` milliseconds; the returned function cancels it. */
  schedule(ms: number, fire: () => void): () => void;
}

/** The longest delay a browser timer takes; longer ones would fire at once. */
const maxTimerDelay = 2_147_483_647;

export const realClock: IdleClock = {
  schedule(ms, fire) {
    // Long idle times (up to 4294967295 minutes can be saved) are waited out in steps.
    let remaining = ms;
    let handle = 0;
    const arm = () => {
      const step = Math.min(remaining, maxTimerDelay);
      remaining -= step;
      handle = window.setTimeout(remaining > 0 ? arm : fire, step);
    };
    arm();
    return () => window.clearTimeout(handle);
  },
};

/** A clock that stands still until `advance` moves it, firing due timers in order of their time. */
export class ManualClock implements IdleClock {
  private now = 0;
  private timers: { due: number; fire: () => void }[] = [];

  schedule(ms: number, fire: () => void): () => void {
    const timer = { due: this.now + ms, fire };
    this.timers.push(timer);
    return () => {
      this.timers = this.timers.filter((t) => t !== timer);
    };
  }

  advance(ms: number): void {
    const end = this.now + ms;
    for (;;) {
      const next = this.timers
        .filter((t) => t.due <= end)
        .reduce<(typeof this.timers)[number] | null>(
          (earliest, t) => (earliest === null || t.due < earliest.due ? t : earliest),
          null,
        );
      if (next === null) break;
      this.timers = this.timers.filter((t) => t !== next);
      this.now = next.due;
      next.fire();
    }
    this.now = end;
  }
}

let chosenClock: IdleClock | null = null;

/**
 * The clock of the inactivity lock. Under WebDriver automation (flag set by the host) it is a
 * manual clock exposed as `window.__kestrovaTestClock`; otherwise real time.
 */
export function idleClock(): IdleClock {
  if (chosenClock === null) {
    if (window.__KESTROVA_AUTOMATION__ === true) {
      const manual = new ManualClock();
      window.__kestrovaTestClock = { advance: (ms: number) => manual.advance(ms) };
      chosenClock = manual;
    } else {
      chosenClock = realClock;
    }
  }
  return chosenClock;
}

/** Input that counts as activity in the window. */
export const activityEvents = ["keydown", "pointerdown", "pointermove", "wheel"] as const;

/**
 * Calls `onIdle` once `minutes` minutes pass without `activity()`; 0 minutes never fires.
 * After firing it waits for the next activity before it counts again.
 */
export class IdleTimer {
  private cancel: (() => void) | null = null;
  private minutes = 0;

  constructor(
    private readonly clock: IdleClock,
    private readonly onIdle: () => void,
  ) {}

  /** Sets the idle time and restarts the count. */
  configure(minutes: number): void {
    this.minutes = minutes;
    this.activity();
  }

  activity(): void {
    this.stop();
    if (this.minutes > 0) {
      this.cancel = this.clock.schedule(this.minutes * 60_000, () => {
        this.cancel = null;
        this.onIdle();
      });
    }
  }

  stop(): void {
    this.cancel?.();
    this.cancel = null;
  }
}
