// The activity's events in words: the list, the copied text, the window's notice and
// what the screen reader hears. Every text of the activity is here. Pure.

import { localTime } from "./local_time.js";
import { _, format, ngettext, pgettext } from "./translation.js";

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

/** The activity's own texts, in the language in use. */
export function activityTexts() {
  return {
    title: _("Activity"),
    help: _("What the pad asked for and what happened, newest first. Kept in memory only, while the program runs."),
    none: _("Nothing yet. Press a key on the pad."),
    copy: _("Copy"),
    copied: _("Copied"),
    close: _("Close"),
    showActivity: _("Show activity"),
    dismiss: _("Dismiss"),
    // TRANSLATORS: how an event of the activity ended.
    marks: { ok: _("started"), failed: _("failed"), ignored: _("ignored") },
    /** @param {number} layer */
    pressedOn: (layer) => format(_("Key pressed on layer {layer}"), { layer }),
  };
}

/**
 * How a program the pad asked for went, as the host words it too.
 * @param {string | undefined} result
 */
function resultWords(result) {
  // TRANSLATORS: how a program the pad asked for went; follows its path ("{path} {result}").
  if (result === "started") return _("started");
  if (result === "notFound") return _("not found");
  if (result === "notAllowed") return _("not allowed to run");
  if (result === "notAProgram") return _("not a program");
  if (result === "openerFailed") return _("the opener failed");
  if (result === "nothingToStart") return _("nothing to start (an empty path)");
  return _("could not be started");
}

/**
 * An event's field as text: "" for one it lacks.
 * @param {string | number | null | undefined} value
 */
function field(value) {
  return value ?? "";
}

/**
 * The mark beside an event: "started", "failed" or "ignored" (a connection or an
 * upload that went well is marked by its own words).
 * @param {ActivityEvent} event
 */
export function eventMark(event) {
  if (event.outcome === "failed") return activityTexts().marks.failed;
  if (event.outcome === "ignored") return activityTexts().marks.ignored;
  // TRANSLATORS: how an event of the activity ended, beside the event in the window.
  if (event.kind === "upload") return pgettext("activity mark", "confirmed");
  if (event.kind === "connected") return pgettext("activity mark", "connected");
  if (event.kind === "disconnected") return pgettext("activity mark", "unplugged");
  return activityTexts().marks.ok;
}

/**
 * "Key 4, layer 0 (Notes)", or that no key has the path.
 * @param {ActivityEvent} event
 */
export function keyWords(event) {
  if (!event.key) return _("not bound to any key on this computer");
  const { key, layer, name } = event.key;
  return name
    ? format(_("Key {key}, layer {layer} ({name})"), { key, layer, name })
    : format(_("Key {key}, layer {layer}"), { key, layer });
}

/**
 * How a launch went: "started (process 4242)", "not found (No such file or directory)".
 * @param {ActivityEvent} event
 */
export function launchResult(event) {
  if (event.result === "started" && event.pid) return format(_("started (process {pid})"), { pid: event.pid });
  const words = resultWords(event.result);
  // The detail is the system's own words.
  return event.result !== "started" && event.detail ? `${words} (${event.detail})` : words;
}

/**
 * An upload's size and time: "5 lines in 1.2 s".
 * @param {ActivityEvent} event
 */
function uploadMeasure(event) {
  const lines = event.lines ?? 0;
  const seconds = ((event.durationMs ?? 0) / 1000).toFixed(1);
  return format(ngettext("{lines} lines in {seconds} s", "{lines} lines in {seconds} s", lines), { lines, seconds });
}

/**
 * What happened, in one sentence.
 * @param {ActivityEvent} event
 */
export function eventWords(event) {
  const port = field(event.port);
  switch (event.kind) {
    case "connected":
      return format(_("The pad connected on {port} (USB {vendor}:{product})."), {
        port,
        vendor: field(event.vendor),
        product: field(event.product),
      });
    case "disconnected":
      return event.reason
        ? format(_("The pad on {port} could not be opened: {reason}"), { port, reason: field(event.reason) })
        : format(_("The pad on {port} was unplugged."), { port });
    case "launch": {
      const values = { key: keyWords(event), path: field(event.path), result: launchResult(event) };
      return event.key ? format(_("{key}: {path} {result}."), values) : format(_("{path} {result}; {key}."), values);
    }
    case "upload": {
      const values = { measure: uploadMeasure(event), error: field(event.error) };
      if (event.source === "window")
        return event.error
          ? format(_("Upload from the window failed ({measure}): {error}"), values)
          : format(_("Upload from the window confirmed ({measure})."), values);
      return event.error
        ? format(_("Upload from the command line failed ({measure}): {error}"), values)
        : format(_("Upload from the command line confirmed ({measure})."), values);
    }
    case "ignoredLines": {
      const count = event.count ?? 1;
      return format(
        ngettext(
          '{count} line from the pad ignored (not LAUNCH_APP:), the first: "{first}"',
          '{count} lines from the pad ignored (not LAUNCH_APP:), the first: "{first}"',
          count,
        ),
        { count, first: field(event.first) },
      );
    }
    case "invalidText":
      return format(_("A line from the pad on {port} was not valid UTF-8; the port was opened again."), { port });
    default:
      return format(_("An event of another version: {kind}"), { kind: field(event.kind) });
  }
}

/**
 * What the screen reader hears for a launch: "Key 4, layer 0: Notes started".
 * @param {ActivityEvent} event
 */
export function spokenLaunch(event) {
  const values = { what: event.key?.name || event.path || "", result: resultWords(event.result) };
  if (!event.key) return format(_("{what} {result}"), values);
  // TRANSLATORS: what the screen reader says of a launch, e.g. "Key 4, layer 0: Notes started".
  return format(_("Key {key}, layer {layer}: {what} {result}"), {
    ...values,
    key: event.key.key,
    layer: event.key.layer,
  });
}

/**
 * The window's short notice for a launch that started nothing.
 * @param {ActivityEvent} event
 */
export function failureNotice(event) {
  const values = { path: field(event.path), result: launchResult(event) };
  if (!event.key) return format(_("The pad started nothing: {path} {result}."), values);
  // TRANSLATORS: the window's notice of a key whose program did not start; {result} is e.g. "not found".
  return format(_("Key {key}, layer {layer} started nothing: {path} {result}."), {
    ...values,
    key: event.key.key,
    layer: event.key.layer,
  });
}

/**
 * The events as text for a bug report, newest first, one a line.
 * @param {ActivityEvent[]} events
 */
export function activityText(events) {
  return events.map((event) => `${localTime(event.time)}  ${eventMark(event)}  ${eventWords(event)}`).join("\n");
}
