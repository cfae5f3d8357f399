// The connection pill and the status poll: every 1500 ms while the page is visible and
// no save holds the pill; why a present pad would not open, in the host's words.

import { callHost } from "./bridge.js";
import { byId } from "./dom.js";
import { _ } from "./translation.js";
import { onLanguageChange } from "./page_language.js";

/** @typedef {"searching" | "connected" | "disconnected" | "saving"} PillLook */
/** @typedef {import("./bridge.js").DeviceProblem} DeviceProblem */

const POLL_INTERVAL_MS = 1500;

/** @type {Record<Exclude<PillLook, "searching">, { pill: string, dot: string }>} */
const PILL_LOOKS = {
  connected: { pill: "status-pill connected", dot: "status-dot live" },
  disconnected: { pill: "status-pill disconnected", dot: "status-dot disconnected" },
  saving: { pill: "status-pill", dot: "status-dot searching" },
};

// TRANSLATORS: the pill's texts have a fixed width of about 100 pixels in capitals:
// short words, please.
/** @param {PillLook} look */
function pillText(look) {
  if (look === "connected") return _("Connected");
  if (look === "disconnected") return _("Disconnected");
  if (look === "saving") return _("Saving...");
  return _("Searching...");
}

const deviceNotice = byId("deviceNotice");
let saveUnderway = false;
/** @type {ReturnType<typeof setInterval> | undefined} */
let pollTimer;
/** @type {PillLook} */
let pillLook = "searching";
let statusRequest = 0;

/**
 * Most polls bring the same answer: the pill is only touched when its look changes,
 * since every change of it costs the engine a repaint.
 * @param {Exclude<PillLook, "searching">} look
 */
function showPill(look) {
  if (look === pillLook) return;
  pillLook = look;
  const { pill, dot } = PILL_LOOKS[look];
  byId("statusPill").className = pill;
  byId("statusDot").className = dot;
  byId("statusText").textContent = pillText(look);
}

/**
 * Why a present pad would not open, in the host's words; nothing hides the notice.
 * @param {DeviceProblem | null} problem
 */
function showDeviceProblem(problem) {
  const text = problem ? deviceProblemText(problem) : "";
  if (deviceNotice.textContent === text) return;
  deviceNotice.textContent = text;
  deviceNotice.hidden = text === "";
}

/**
 * The host words the problem in the user's language (its text) beside its English
 * detail; a host of a version before that sends the detail alone.
 * @param {DeviceProblem} problem
 */
function deviceProblemText(problem) {
  if (typeof problem.text === "string") return problem.text;
  return typeof problem.detail === "string" ? problem.detail : "";
}

/**
 * A newer poll may have found the pad connected meanwhile: only the latest answer counts.
 * @param {number} request
 */
function askDeviceProblem(request) {
  callHost("get_device_problem").then((problem) => request === statusRequest && showDeviceProblem(problem));
}

export function pollStatus() {
  if (saveUnderway) return;
  const request = ++statusRequest;
  callHost("get_connection_status").then((port) => {
    const connected = typeof port === "string" && port !== "";
    showPill(connected ? "connected" : "disconnected");
    // Asked only while disconnected: a connected pad costs no more than before.
    if (connected) showDeviceProblem(null);
    else askDeviceProblem(request);
  });
}

/** A save holds the pill in its saving look until it ends. */
export function beginSaving() {
  saveUnderway = true;
  showPill("saving");
}

/** Ends the save's hold on the pill and polls at once. */
export function endSaving() {
  saveUnderway = false;
  pollStatus();
}

export function isSaving() {
  return saveUnderway;
}

function startPolling() {
  stopPolling();
  pollTimer = setInterval(pollStatus, POLL_INTERVAL_MS);
}

function stopPolling() {
  clearInterval(pollTimer);
  pollTimer = undefined;
}

function applyVisibility() {
  if (document.visibilityState === "hidden") {
    stopPolling();
    document.body.classList.add("is-hidden");
  } else {
    document.body.classList.remove("is-hidden");
    pollStatus();
    startPolling();
  }
}

// A page that starts hidden (a minimised window) polls only once it is shown.
export function startStatus() {
  byId("statusText").textContent = pillText(pillLook);
  onLanguageChange(() => {
    byId("statusText").textContent = pillText(pillLook);
  });
  if (document.visibilityState === "hidden") document.body.classList.add("is-hidden");
  else startPolling();
  document.addEventListener("visibilitychange", applyVisibility);
}
