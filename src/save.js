// The save flow: the payload built and the layout stored, then the upload, its
// progress on the button, and the button's texts until it rests again.

import { payloadText } from "./layout.js";
import { confirmLayout, keymaps, storeLayout } from "./layout_store.js";
import { callHost, errorText, listenToHost } from "./bridge.js";
import { beginSaving, endSaving, isSaving } from "./status.js";
import { announce, byId } from "./dom.js";
import { _, format, ngettext } from "./translation.js";
import { onLanguageChange } from "./page_language.js";

/** @typedef {import("./bridge.js").UploadProgress} UploadProgress */

const SAVE_RESET_MS = 2000;
const NOT_CONFIRMED = "Macropad did not confirm save.";

const saveBtn = byId("saveLayoutBtn");
/** Why the running save's confirmed layout was not kept as a backup, if the host said so. @type {string | null} */
let backupProblem = null;
/** What the button shows while no progress is told: at rest, uploading, uploaded. @type {"idle" | "uploading" | "uploaded"} */
let saveState = "idle";

function saveText() {
  if (saveState === "uploading") return _("Uploading...");
  if (saveState === "uploaded") return _("Uploaded!");
  return _("Save to Macropad");
}

/** @param {"idle" | "uploading" | "uploaded"} state */
function showSaveState(state) {
  saveState = state;
  saveBtn.textContent = saveText();
}

/**
 * The host's upload failures are its own English words (a command's error value);
 * the four it has are shown in the user's language, a fault's detail as the system said it.
 * @param {string} failure
 */
export function uploadFailureText(failure) {
  if (failure === "Macropad not connected.") return _("Macropad not connected.");
  if (failure === NOT_CONFIRMED) return _("Macropad did not confirm save.");
  const [, kind, detail] = /^(Access Denied|Write Error): (.*)$/s.exec(failure) ?? [];
  // TRANSLATORS: {detail} is the reason in the system's words.
  if (kind === "Access Denied") return format(_("Access Denied: {detail}"), { detail });
  // TRANSLATORS: {detail} is the reason in the system's words.
  if (kind === "Write Error") return format(_("Write Error: {detail}"), { detail });
  return failure;
}

/**
 * The host tells how far a running upload has got (lines of the frame written, and
 * its estimate of the time left); the save flow's own texts take over when it ends.
 * @param {UploadProgress} progress
 */
function showUploadProgress({ written, total, timeLeftMs }) {
  if (!isSaving() || !(total > 0)) return;
  const percent = Math.min(100, Math.floor((written * 100) / total));
  const seconds = Math.ceil(timeLeftMs / 1000);
  saveBtn.textContent = progressText(percent, seconds);
}

/**
 * @param {number} percent
 * @param {number} seconds the time left; 0 when the host has no estimate
 */
function progressText(percent, seconds) {
  if (seconds <= 0) return format(_("Uploading... {percent}%"), { percent });
  const text = ngettext(
    "Uploading... {percent}% · {seconds} s left",
    "Uploading... {percent}% · {seconds} s left",
    seconds,
  );
  return format(text, { percent, seconds });
}

// The button keeps the width of its longest progress text, so the header does not move.
function reserveProgressWidth() {
  saveBtn.dataset.widest = progressText(100, 88);
}

async function saveLayout() {
  saveBtn.classList.add("is-saving");
  showSaveState("uploading");
  beginSaving();
  backupProblem = null;

  const payload = payloadText(keymaps());
  // The host keeps the stored layout, app names included, as a backup once the pad confirms.
  const storedLayout = storeLayout();

  let failure = null;
  try {
    const answer = await callHost("save_layout_to_serial", { jsonData: payload, storedLayout });
    if (answer !== "Success") failure = NOT_CONFIRMED;
  } catch (error) {
    failure = errorText(error);
  }

  if (failure === null) {
    confirmLayout(storedLayout);
    showSaveState("uploaded");
    announce(_("Layout uploaded to the Macropad"));
    if (backupProblem !== null)
      // TRANSLATORS: {reason} is the host's reason in the system's words.
      alert(
        format(_("The Macropad confirmed the layout, but no backup of it was kept: {reason}"), {
          reason: backupProblem,
        }),
      );
  } else {
    showSaveState("uploading"); // not the progress the upload got to
    console.error("[SAVE ERROR]", failure);
    alert(uploadFailureText(failure));
  }

  endSaving();
  setTimeout(() => {
    showSaveState("idle");
    saveBtn.classList.remove("is-saving");
  }, SAVE_RESET_MS);
}

export function wireSave() {
  saveBtn.textContent = saveText();
  reserveProgressWidth();
  onLanguageChange(() => {
    saveBtn.textContent = saveText();
    reserveProgressWidth();
  });
  saveBtn.addEventListener("click", saveLayout);
  listenToHost("uploadProgress", showUploadProgress);
  // Heard before the upload's result.
  listenToHost("backupFailed", (reason) => {
    if (isSaving()) backupProblem = String(reason);
  });
}
