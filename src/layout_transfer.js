// Export and import of layout files through the host's file dialogs. The host checks
// every file whole; a file's layout takes the place of the one shown as one undoable
// step, unsaved; an imported file that runs programs says which before anything is
// replaced.

import { allKeys, exportText } from "./layout.js";
import { keymaps, replaceEntries } from "./layout_store.js";
import { revealStep } from "./selection.js";
import { appKeysOf } from "./app_keys.js";
import { confirmAppKeys } from "./import_dialog.js";
import { callHost, errorText } from "./bridge.js";
import { byId } from "./dom.js";
import { _, format } from "./translation.js";

/** @typedef {import("./layout.js").Layout} Layout */

async function exportLayout() {
  try {
    await callHost("export_layout", { json: exportText(keymaps()) });
  } catch (error) {
    alert(format(_("Export failed: {reason}"), { reason: errorText(error) }));
  }
}

async function importLayout() {
  let text;
  try {
    text = await callHost("import_layout");
  } catch (error) {
    alert(format(_("Import failed: {reason}"), { reason: errorText(error) }));
    return;
  }
  if (typeof text !== "string") return;
  const layout = await checkedLayout(text, _("Import failed: {reason}"));
  if (!layout) return;
  const appKeys = appKeysOf(layout);
  if (appKeys.length > 0 && !(await confirmAppKeys(appKeys))) return;
  showLayout(layout);
}

/**
 * The layout of a file's text as the host's check gives it, or null after reporting
 * its problem in `failure`, a message whose {reason} is the problem.
 * @param {string} text
 * @param {string} failure
 * @returns {Promise<Layout | null>}
 */
export async function checkedLayout(text, failure) {
  try {
    return await callHost("check_layout_file", { text });
  } catch (problem) {
    alert(format(failure, { reason: errorText(problem) }));
    return null;
  }
}

/**
 * Puts a layout in place of the one shown, as one undoable step.
 * @param {Layout} layout
 */
export function showLayout(layout) {
  const step = replaceEntries(allKeys().map(({ layer, key }) => ({ layer, key, entry: layout[layer][key] })));
  if (step) revealStep(step);
}

/**
 * Puts a file's layout in place of the one shown. A file with a problem changes
 * nothing and is reported in `failure` (its {reason}, the problem).
 * @param {string} text
 * @param {string} failure
 */
export async function adoptLayoutFile(text, failure) {
  const layout = await checkedLayout(text, failure);
  if (layout) showLayout(layout);
}

export function wireLayoutTransfer() {
  byId("exportBtn").addEventListener("click", exportLayout);
  byId("importBtn").addEventListener("click", importLayout);
}
