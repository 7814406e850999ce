// What the desktop host puts on the page's window.

interface KestrovaBridge {
  /** Answers a JSON envelope: {"ok": result} or {"error": "display text"}. */
  postMessage(message: string): Promise<unknown>;
}

interface Window {
  webkit?: { messageHandlers?: { kestrova?: KestrovaBridge } };
  /** Set by the host only when it runs under WebDriver. */
  __KESTROVA_AUTOMATION__?: boolean;
  __kestrovaTestClock?: { advance(ms: number): void };
}
