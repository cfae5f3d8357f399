// The host bridge: the shell's invoke function, taken once, and the host's events.
// Every call comes back as a promise; a failure's value is the host's message.

/** @typedef {(cmd: string, args?: Record<string, unknown>) => unknown} Invoke */
/** @typedef {{ invoke?: Invoke, listen?: (name: string, handler: (value: any) => void) => void }} Shell */

const NOT_CONNECTED = "Macropad not connected.";

/** @returns {Shell | undefined} */
function shell() {
  return /** @type {{ __BRENVIK__?: Shell }} */ (/** @type {unknown} */ (window)).__BRENVIK__;
}

const invoke = takeInvoke();

/** @returns {Invoke} */
function takeInvoke() {
  const host = shell();
  if (host && typeof host.invoke === "function") return host.invoke.bind(host);
  // Without the shell nothing can reach a pad, so a save must not pass for a success.
  return (cmd) => (cmd === "save_layout_to_serial" ? Promise.reject(NOT_CONNECTED) : Promise.resolve(null));
}

/**
 * The host's events of one kind, where the shell sends any.
 * @param {string} name
 * @param {(value: any) => void} handler
 */
export function listenToHost(name, handler) {
  const host = shell();
  if (host && typeof host.listen === "function") host.listen(name, handler);
}

/**
 * Every host call as a promise, even if the invoke function throws instead of rejecting.
 * @param {string} cmd
 * @param {Record<string, unknown>} [args]
 * @returns {Promise<unknown>}
 */
export function callHost(cmd, args) {
  try {
    return Promise.resolve(args === undefined ? invoke(cmd) : invoke(cmd, args));
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * The text a failure shows the user.
 * @param {unknown} error
 */
export function errorText(error) {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
