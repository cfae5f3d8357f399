// The activity view: the host's events, newest first, in a dialog reached from the
// tools row; it follows new events while open, and "Copy" puts the shown events on
// the clipboard as text. A launch the pad asked for lights its key's tile (or marks
// its layer in the selector), is said to the screen reader, and, when it started
// nothing, shows a short notice with a way to the activity.

import { callHost, listenToHost } from "./bridge.js";
import { activeLayer } from "./selection.js";
import { tiles } from "./grid.js";
import { announce, byId, el } from "./dom.js";
import { localTime } from "./local_time.js";
import { onLanguageChange } from "./page_language.js";
import { activityTexts, activityText, eventMark, eventWords, failureNotice, spokenLaunch } from "./activity_words.js";

/** @typedef {import("./activity_words.js").ActivityEvent} ActivityEvent */

// How long a pressed key stays lit, and the notice's own time before it goes.
const LIT_MS = 1200;
const NOTICE_MS = 15000;

const activityUi = {
  button: byId("activityBtn"),
  dialog: /** @type {HTMLDialogElement} */ (byId("activityDialog")),
  list: byId("activityList"),
  copy: byId("activityCopyBtn"),
  close: byId("activityCloseBtn"),
  notice: byId("launchNotice"),
  noticeText: byId("launchNoticeText"),
  noticeShow: byId("launchNoticeShow"),
  noticeDismiss: byId("launchNoticeDismiss"),
  layerWrap: /** @type {HTMLElement} */ (document.querySelector(".layer-wrap")),
};

/** Every event heard, by id: the host's list each time the view opens, and each new one. @type {Map<number, ActivityEvent>} */
const known = new Map();
/** @type {ReturnType<typeof setTimeout> | undefined} */
let noticeTimer;
/** The failed launch the notice tells of. @type {ActivityEvent | null} */
let noticed = null;
/** @type {HTMLElement | null} */
let layerMark = null;
let copied = false;

/**
 * @param {unknown} value
 * @returns {value is ActivityEvent}
 */
function isEvent(value) {
  return typeof value === "object" && value !== null && typeof (/** @type {ActivityEvent} */ (value).id) === "number";
}

/** @param {ActivityEvent} event */
function keep(event) {
  const held = known.get(event.id);
  if (!held || held.revision <= event.revision) known.set(event.id, event);
}

/** Newest first. */
function shownEvents() {
  return [...known.values()].sort((a, b) => b.id - a.id);
}

function renderList() {
  const events = shownEvents();
  if (events.length === 0) {
    activityUi.list.replaceChildren(el("li", "activity-none", activityTexts().none));
    return;
  }
  activityUi.list.replaceChildren(
    ...events.map((event) => {
      const item = el("li", `activity-item outcome-${event.outcome}`);
      item.dataset.id = String(event.id);
      item.append(
        el("span", "activity-time", localTime(event.time)),
        el("span", "activity-mark", eventMark(event)),
        el("span", "activity-words", eventWords(event)),
      );
      return item;
    }),
  );
}

function openActivity() {
  if (!activityUi.dialog.open) activityUi.dialog.showModal();
  copied = false;
  activityUi.copy.textContent = activityTexts().copy;
  renderList();
  activityUi.list.focus();
  // Asked each time: a count the host paces may have grown since it was last heard.
  // On a failure the list shows what has been heard since the page started.
  callHost("get_activity").then((events) => {
    if (Array.isArray(events)) for (const event of events) if (isEvent(event)) keep(event);
    if (activityUi.dialog.open) renderList();
  });
}

async function copyShown() {
  try {
    await navigator.clipboard.writeText(activityText(shownEvents()));
    copied = true;
    activityUi.copy.textContent = activityTexts().copied;
  } catch {
    // No clipboard for this page: the list stays selectable as text.
  }
}

/** @param {ActivityEvent} event */
function showFailure(event) {
  noticed = event;
  activityUi.noticeText.textContent = failureNotice(event);
  activityUi.notice.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(hideNotice, NOTICE_MS);
}

function hideNotice() {
  activityUi.notice.hidden = true;
  noticed = null;
  clearTimeout(noticeTimer);
}

/**
 * Lights the pressed key's tile when its layer is shown, or marks its layer beside
 * the selector; the style sheet makes the light steady for reduced motion.
 * @param {{ layer: number, key: number }} key
 */
function lightKey(key) {
  if (key.layer === activeLayer()) {
    const tile = tiles().find((candidate) => Number(candidate.dataset.key) === key.key);
    if (!tile) return;
    tile.classList.remove("key-pressed");
    void tile.offsetWidth; // the flash starts again for a second press
    tile.classList.add("key-pressed");
    setTimeout(() => tile.classList.remove("key-pressed"), LIT_MS);
    return;
  }
  layerMark ??= activityUi.layerWrap.appendChild(el("span", "pressed-layer"));
  layerMark.textContent = String(key.layer);
  layerMark.title = activityTexts().pressedOn(key.layer);
  layerMark.hidden = false;
  const mark = layerMark;
  mark.classList.remove("lit");
  void mark.offsetWidth;
  mark.classList.add("lit");
  setTimeout(() => {
    mark.hidden = true;
  }, LIT_MS * 2);
}

/** @param {unknown} value */
function heard(value) {
  if (!isEvent(value)) return;
  const isNew = !known.has(value.id);
  keep(value);
  if (activityUi.dialog.open) renderList();
  if (!isNew || value.kind !== "launch") return;
  if (value.key) lightKey(value.key);
  announce(spokenLaunch(value));
  if (value.outcome === "failed") showFailure(value);
}

// Every text of the activity's own, in the language in use: at start and at a switch.
function showTexts() {
  const texts = activityTexts();
  activityUi.button.textContent = texts.title;
  byId("activityTitle").textContent = texts.title;
  byId("activityHelp").textContent = texts.help;
  activityUi.close.textContent = texts.close;
  activityUi.copy.textContent = copied ? texts.copied : texts.copy;
  activityUi.noticeShow.textContent = texts.showActivity;
  activityUi.noticeDismiss.textContent = texts.dismiss;
  if (noticed) activityUi.noticeText.textContent = failureNotice(noticed);
  if (layerMark) layerMark.title = texts.pressedOn(Number(layerMark.textContent));
  renderList();
}

export function wireActivity() {
  showTexts();
  onLanguageChange(showTexts);
  activityUi.button.addEventListener("click", openActivity);
  activityUi.noticeShow.addEventListener("click", () => {
    hideNotice();
    openActivity();
  });
  activityUi.noticeDismiss.addEventListener("click", hideNotice);
  activityUi.copy.addEventListener("click", copyShown);
  activityUi.close.addEventListener("click", () => activityUi.dialog.close());
  listenToHost("activity", heard);
}
