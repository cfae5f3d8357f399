// A layout the pad confirmed from a command (`brenvik-zezo upload FILE`) is the saved
// layout from then on: the window shows it at once, or, over unsaved edits, asks
// whether to keep them or take the pad's layout (one undoable step either way).

import { changedKeys, confirmLayout } from "./layout_store.js";
import { checkedLayout, showLayout } from "./layout_transfer.js";
import { listenToHost } from "./bridge.js";
import { announce, byId } from "./dom.js";
import { _, format, ngettext } from "./translation.js";

/** @typedef {import("./layout.js").Layout} Layout */

const dialog = /** @type {HTMLDialogElement} */ (byId("padLayoutDialog"));
const TAKE = "take";

/** The pad's layout the open dialog asks about; a newer one replaces it. @type {Layout | null} */
let asked = null;

function askAboutEdits() {
  const count = changedKeys().length;
  byId("padLayoutHelp").textContent = format(
    ngettext(
      "A command uploaded a layout, and the Macropad confirmed it. This window's layout differs from it in {count} key.",
      "A command uploaded a layout, and the Macropad confirmed it. This window's layout differs from it in {count} keys.",
      count,
    ),
    { count },
  );
  if (dialog.open) return;
  dialog.returnValue = "";
  dialog.showModal();
  byId("padLayoutKeepBtn").focus();
}

function answered() {
  const layout = asked;
  asked = null;
  if (dialog.returnValue !== TAKE || !layout) return;
  showLayout(layout);
  announce(_("The Macropad's layout is shown; Undo brings your edits back"));
}

/** @param {unknown} text the stored layout's text the pad confirmed */
async function onLayoutConfirmed(text) {
  if (typeof text !== "string") return;
  const layout = await checkedLayout(text, _("The Macropad's new layout cannot be shown: {reason}"));
  if (!layout) return;
  const hadEdits = changedKeys().length > 0;
  confirmLayout(JSON.stringify(layout));
  if (changedKeys().length === 0) {
    asked = null;
    if (dialog.open) dialog.close(); // the window already shows what the pad holds
    return;
  }
  if (hadEdits) {
    asked = layout;
    askAboutEdits();
  } else {
    showLayout(layout);
    announce(_("The layout uploaded to the Macropad is shown"));
  }
}

export function wirePadLayout() {
  listenToHost("layoutConfirmed", onLayoutConfirmed);
  byId("padLayoutKeepBtn").addEventListener("click", () => dialog.close());
  byId("padLayoutTakeBtn").addEventListener("click", () => dialog.close(TAKE));
  dialog.addEventListener("close", answered);
}
