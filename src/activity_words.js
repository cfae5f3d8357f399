// The activity's events in words: the list, the copied text, the window's notice and
// what the screen reader hears. Every text of the activity is here. Pure.

/**
 * One event as the host keeps it.
 * @typedef {{
 *   id: number, revision: number, time: number, kind: string, outcome: string,
 *   port?: string, vendor?: string, product?: string, reason?: string | null,
 *   path?: string, key?: { layer: number, key: number, name: string } | null,
 *   result?: string, pid?: number | null, detail?: string | null,
 *   source?: string, error?: string | null, lines?: number, durationMs?: number,
 *   count?: number, first?: string
 * }} ActivityEvent
 */

export const ACTIVITY_TEXTS = {
  title: "Activity",
  help: "What the pad asked for and what happened, newest first. Kept in memory only, while the program runs.",
  none: "Nothing yet. Press a key on the pad.",
  copy: "Copy",
  copied: "Copied",
  close: "Close",
  showActivity: "Show activity",
  dismiss: "Dismiss",
  marks: { ok: "started", failed: "failed", ignored: "ignored" },
  pressedOn: "Key pressed on layer",
};

/** @type {Record<string, string>} */
const RESULT_WORDS = {
  started: "started",
  notFound: "not found",
  notAllowed: "not allowed to run",
  notAProgram: "not a program",
  openerFailed: "the opener failed",
  couldNotStart: "could not be started",
  nothingToStart: "nothing to start (an empty path)",
};

/** @param {number} number */
function twoDigits(number) {
  return String(number).padStart(2, "0");
}

/**
 * "2026-12-31 23:15:02" in the computer's time zone.
 * @param {number} milliseconds since the epoch
 */
export function eventTime(milliseconds) {
  const time = new Date(milliseconds);
  const date = `${time.getFullYear()}-${twoDigits(time.getMonth() + 1)}-${twoDigits(time.getDate())}`;
  return `${date} ${twoDigits(time.getHours())}:${twoDigits(time.getMinutes())}:${twoDigits(time.getSeconds())}`;
}

/**
 * The mark beside an event: "started", "failed" or "ignored" (a connection or an
 * upload that went well is marked by its own words).
 * @param {ActivityEvent} event
 */
export function eventMark(event) {
  if (event.outcome === "failed") return ACTIVITY_TEXTS.marks.failed;
  if (event.outcome === "ignored") return ACTIVITY_TEXTS.marks.ignored;
  if (event.kind === "upload") return "confirmed";
  if (event.kind === "connected") return "connected";
  if (event.kind === "disconnected") return "unplugged";
  return ACTIVITY_TEXTS.marks.ok;
}

/**
 * "Key 4, layer 0 (Notes)", or that no key has the path.
 * @param {ActivityEvent} event
 */
export function keyWords(event) {
  if (!event.key) return "not bound to any key on this computer";
  const name = event.key.name ? ` (${event.key.name})` : "";
  return `Key ${event.key.key}, layer ${event.key.layer}${name}`;
}

/**
 * How a launch went: "started (process 4242)", "not found (No such file or directory)".
 * @param {ActivityEvent} event
 */
export function launchResult(event) {
  const words = RESULT_WORDS[event.result ?? ""] ?? RESULT_WORDS.couldNotStart;
  if (event.result === "started") return event.pid ? `${words} (process ${event.pid})` : words;
  return event.detail ? `${words} (${event.detail})` : words;
}

/** @param {number} milliseconds */
function seconds(milliseconds) {
  return `${(milliseconds / 1000).toFixed(1)} s`;
}

/**
 * What happened, in one sentence.
 * @param {ActivityEvent} event
 */
export function eventWords(event) {
  switch (event.kind) {
    case "connected":
      return `The pad connected on ${event.port} (USB ${event.vendor}:${event.product}).`;
    case "disconnected":
      return event.reason
        ? `The pad on ${event.port} could not be opened: ${event.reason}`
        : `The pad on ${event.port} was unplugged.`;
    case "launch":
      return event.key
        ? `${keyWords(event)}: ${event.path} ${launchResult(event)}.`
        : `${event.path} ${launchResult(event)}; ${keyWords(event)}.`;
    case "upload": {
      const from = event.source === "window" ? "from the window" : "from the command line";
      const measure = `${event.lines ?? 0} lines in ${seconds(event.durationMs ?? 0)}`;
      return event.error
        ? `Upload ${from} failed (${measure}): ${event.error}`
        : `Upload ${from} confirmed (${measure}).`;
    }
    case "ignoredLines": {
      const count = event.count ?? 1;
      return `${count === 1 ? "1 line" : `${count} lines`} from the pad ignored (not LAUNCH_APP:), the first: "${event.first}"`;
    }
    case "invalidText":
      return `A line from the pad on ${event.port} was not valid UTF-8; the port was opened again.`;
    default:
      return `An event of another version: ${event.kind}`;
  }
}

/**
 * What the screen reader hears for a launch: "Key 4, layer 0: Notes started".
 * @param {ActivityEvent} event
 */
export function spokenLaunch(event) {
  const what = event.key?.name || event.path || "";
  const result = event.result === "started" ? "started" : (RESULT_WORDS[event.result ?? ""] ?? "could not be started");
  return event.key ? `Key ${event.key.key}, layer ${event.key.layer}: ${what} ${result}` : `${what} ${result}`;
}

/**
 * The window's short notice for a launch that started nothing.
 * @param {ActivityEvent} event
 */
export function failureNotice(event) {
  const who = event.key ? `Key ${event.key.key}, layer ${event.key.layer}` : "The pad";
  return `${who} started nothing: ${event.path} ${launchResult(event)}.`;
}

/**
 * The events as text for a bug report, newest first, one a line.
 * @param {ActivityEvent[]} events
 */
export function activityText(events) {
  return events.map((event) => `${eventTime(event.time)}  ${eventMark(event)}  ${eventWords(event)}`).join("\n");
}
