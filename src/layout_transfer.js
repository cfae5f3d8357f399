// Export and import of layout files through the host's file dialogs. A file's layout
// takes the place of the one shown as one undoable step, unsaved.

import { allKeys, exportText } from "./layout.js";
import { LayoutFileProblem, parseLayoutFile } from "./layout_file.js";
import { editedLayout, replaceEntries } from "./layout_store.js";
import { revealStep } from "./selection.js";
import { callHost, errorText } from "./bridge.js";
import { byId } from "./dom.js";

async function exportLayout() {
  try {
    await callHost("export_layout", { json: exportText(editedLayout()) });
  } catch (error) {
    alert(`Export failed: ${errorText(error)}`);
  }
}

async function importLayout() {
  let text;
  try {
    text = await callHost("import_layout");
  } catch (error) {
    alert(`Import failed: ${errorText(error)}`);
    return;
  }
  if (typeof text === "string") adoptLayoutFile(text, "Import failed");
}

/**
 * Puts a file's layout in place of the one shown. A file with a problem changes
 * nothing and is reported after `failure`.
 * @param {string} text
 * @param {string} failure
 */
export function adoptLayoutFile(text, failure) {
  let layout;
  try {
    layout = parseLayoutFile(text);
  } catch (problem) {
    if (!(problem instanceof LayoutFileProblem)) throw problem;
    alert(`${failure}: ${problem.message}`);
    return;
  }
  const step = replaceEntries(allKeys().map(({ layer, key }) => ({ layer, key, entry: layout[layer][key] })));
  if (step) revealStep(step);
}

export function wireLayoutTransfer() {
  byId("exportBtn").addEventListener("click", exportLayout);
  byId("importBtn").addEventListener("click", importLayout);
}
