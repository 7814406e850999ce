/** The text of a failure, as the user should read it: never "Error: …" or "[object Object]". */
export function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (typeof reason === "object" && reason !== null && "message" in reason) {
    const message = reason.message;
    if (typeof message === "string") return message;
  }
  return String(reason);
}

function unwrap(answer: unknown): unknown {
  const envelope: unknown = typeof answer === "string" ? JSON.parse(answer) : answer;
  if (typeof envelope === "object" && envelope !== null) {
    if ("ok" in envelope) return envelope.ok;
    if ("error" in envelope) throw failureText(envelope.error);
  }
  throw `无法识别的应答: ${String(answer)}`;
}

/**
 * Runs one backend command. Resolves with the command's result; rejects with a plain string,
 * the backend's display text for every backend failure. The only code that touches the host bridge.
 */
export async function invokeCommand<T>(name: string, args: object = {}): Promise<T> {
  const bridge = window.webkit?.messageHandlers?.kestrova;
  if (!bridge) throw "无法连接到应用后端";
  let answer: unknown;
  try {
    answer = await bridge.postMessage(JSON.stringify({ cmd: name, args }));
  } catch (reason) {
    throw failureText(reason);
  }
  try {
    return unwrap(answer) as T;
  } catch (reason) {
    throw failureText(reason);
  }
}
