// The host protocol: every command the page may call, with its arguments and its
// answer, and the host's events. `callHost` is typed on the map, so the type check
// holds each call to it. Every call comes back as a promise; a failure's value is
// the host's message.

/** @typedef {import("./layout.js").Layout} Layout */
/** One item of the shortcuts folder's listing, or one installed program. @typedef {{ name: string, path: string }} ShortcutEntry */
/**
 * Why a present pad would not open.
 * @typedef {{ port: string, kind: "permission" | "busy" | "other", detail: string, text?: string, holder?: { pid: number, name: string } }} DeviceProblem
 */
/** The language is a code such as "de", or "" for the system's. @typedef {{ runInBackground: boolean, startAtLogin: boolean, notifyFailedLaunches: boolean, language?: string }} Settings */
/** One backup of a layout the pad confirmed. @typedef {{ name: string, savedAt: string, boundKeys: number }} Backup */
/** How far a running upload has got. @typedef {{ written: number, total: number, timeLeftMs: number }} UploadProgress */
/** @typedef {import("./activity_words.js").ActivityEvent} ActivityEvent */

/**
 * Each command's arguments (undefined: it takes none) and answer.
 * @typedef {{
 *   get_connection_status: { args: undefined, answer: string | null },
 *   get_device_problem: { args: undefined, answer: DeviceProblem | null },
 *   get_shortcuts_folder: { args: undefined, answer: string },
 *   open_shortcuts_folder: { args: undefined, answer: null },
 *   scan_shortcuts_folder: { args: undefined, answer: ShortcutEntry[] },
 *   launch_app: { args: { appPath: string }, answer: null },
 *   get_shortcut_kinds: { args: undefined, answer: string[] },
 *   list_installed_programs: { args: undefined, answer: ShortcutEntry[] },
 *   choose_program: { args: undefined, answer: string | null },
 *   add_program: { args: { programPath: string }, answer: ShortcutEntry },
 *   save_layout_to_serial: { args: { jsonData: string, storedLayout?: string }, answer: "Success" },
 *   get_settings: { args: undefined, answer: Settings },
 *   set_settings: { args: { settings: Partial<Settings> }, answer: Settings },
 *   take_settings_notice: { args: undefined, answer: string | null },
 *   quit_app: { args: undefined, answer: null },
 *   export_layout: { args: { json: string }, answer: string | null },
 *   import_layout: { args: undefined, answer: string | null },
 *   check_layout_file: { args: { text: string }, answer: Layout },
 *   list_backups: { args: undefined, answer: Backup[] },
 *   read_backup: { args: { name: string }, answer: string },
 *   get_activity: { args: undefined, answer: ActivityEvent[] },
 * }} HostCommands
 */
/** @typedef {keyof HostCommands} Command */
/**
 * The arguments after the command's name: none, or its one object.
 * @template {Command} C
 * @typedef {HostCommands[C]["args"] extends undefined ? [] : [args: HostCommands[C]["args"]]} ArgumentsOf
 */
/**
 * What each of the host's events carries.
 * @typedef {{
 *   connection: { port: string | null, problem: DeviceProblem | null },
 *   uploadProgress: UploadProgress,
 *   backupFailed: string,
 *   layoutConfirmed: string,
 *   activity: ActivityEvent,
 * }} HostEvents
 */

/**
 * The commands whose failure the page passes over: the status, folder and listing
 * commands give their normal answer whatever happens in the host, and the page then
 * shows what it showed before. Their promise settles only with an answer.
 * @type {ReadonlySet<Command>}
 */
const SILENT_ON_FAILURE = new Set([
  "get_connection_status",
  "get_device_problem",
  "open_shortcuts_folder",
  "scan_shortcuts_folder",
  "list_backups",
  "take_settings_notice",
  "get_activity",
]);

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
 * @template {keyof HostEvents} E
 * @param {E} name
 * @param {(value: HostEvents[E]) => void} handler
 */
export function listenToHost(name, handler) {
  const host = shell();
  if (host && typeof host.listen === "function") host.listen(name, handler);
}

/**
 * Every host call as a promise, even if the invoke function throws instead of rejecting.
 * @template {Command} C
 * @param {C} cmd
 * @param {ArgumentsOf<C>} args
 * @returns {Promise<HostCommands[C]["answer"]>}
 */
export function callHost(cmd, ...args) {
  /** @type {Promise<HostCommands[C]["answer"]>} */
  let answer;
  try {
    answer = Promise.resolve(/** @type {any} */ (invoke(cmd, ...args)));
  } catch (error) {
    answer = Promise.reject(error);
  }
  return SILENT_ON_FAILURE.has(cmd) ? answer.catch(() => new Promise(() => {})) : answer;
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
