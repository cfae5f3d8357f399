// The save flow: the payload built and the layout stored, then the upload, its
// progress on the button, and the button's texts until it rests again.

import { payloadText } from "./layout.js";
import { confirmLayout, editedLayout, storeLayout } from "./layout_store.js";
import { callHost, errorText, listenToHost } from "./bridge.js";
import { beginSaving, endSaving, saveRunning } from "./status.js";
import { announce, byId } from "./dom.js";

/** @typedef {import("./bridge.js").UploadProgress} UploadProgress */

const SAVE_RESET_MS = 2000;
const SAVE_IDLE_TEXT = "Save to Macropad";
const NOT_CONFIRMED = "Macropad did not confirm save.";

const saveBtn = byId("saveLayoutBtn");
/** Why the running save's confirmed layout was not kept as a backup, if the host said so. @type {string | null} */
let backupProblem = null;

/**
 * The host tells how far a running upload has got (lines of the frame written, and
 * its estimate of the time left); the save flow's own texts take over when it ends.
 * @param {UploadProgress} progress
 */
function showUploadProgress({ written, total, timeLeftMs }) {
  if (!saveRunning() || !(total > 0)) return;
  const percent = Math.min(100, Math.floor((written * 100) / total));
  const seconds = Math.ceil(timeLeftMs / 1000);
  saveBtn.textContent = seconds > 0 ? `Uploading... ${percent}% · ${seconds} s left` : `Uploading... ${percent}%`;
}

async function saveLayout() {
  saveBtn.classList.add("is-saving");
  saveBtn.textContent = "Uploading...";
  beginSaving();
  backupProblem = null;

  const payload = payloadText(editedLayout());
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
    saveBtn.textContent = "Uploaded!";
    announce("Layout uploaded to the Macropad");
    if (backupProblem !== null)
      alert(`The Macropad confirmed the layout, but no backup of it was kept: ${backupProblem}`);
  } else {
    saveBtn.textContent = "Uploading..."; // not the progress the upload got to
    console.error("[SAVE ERROR]", failure);
    alert(failure);
  }

  endSaving();
  setTimeout(() => {
    saveBtn.textContent = SAVE_IDLE_TEXT;
    saveBtn.classList.remove("is-saving");
  }, SAVE_RESET_MS);
}

export function wireSave() {
  saveBtn.addEventListener("click", saveLayout);
  listenToHost("uploadProgress", showUploadProgress);
  // Heard before the upload's result.
  listenToHost("backupFailed", (reason) => {
    if (saveRunning()) backupProblem = String(reason);
  });
}
