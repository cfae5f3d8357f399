// The backups the host keeps of each confirmed save, listed in the right panel; one
// is restored as unsaved changes after a confirmation.

import { callHost, errorText } from "./bridge.js";
import { adoptLayoutFile } from "./layout_transfer.js";
import { closeEditor, showBackups } from "./selection.js";
import { button, byId, el, group, option, setTabStop, wireOptionList } from "./dom.js";

/** @typedef {import("./bridge.js").Backup} Backup */

/** @param {number} number */
function twoDigits(number) {
  return String(number).padStart(2, "0");
}

/**
 * "2026-12-16 05:30:39" in the computer's time zone.
 * @param {string} isoTime
 */
export function localTime(isoTime) {
  const time = new Date(isoTime);
  const date = `${time.getFullYear()}-${twoDigits(time.getMonth() + 1)}-${twoDigits(time.getDate())}`;
  return `${date} ${twoDigits(time.getHours())}:${twoDigits(time.getMinutes())}:${twoDigits(time.getSeconds())}`;
}

/** @param {HTMLElement} panel */
export function renderBackups(panel) {
  const list = el("div", "app-list-items");
  list.id = "backupList";
  list.setAttribute("aria-label", "Backups");
  /** @type {Backup[]} */
  let shown = [];
  wireOptionList(list, (item) => restoreBackup(shown[Number(item.dataset.index)]));
  const close = button("btn-clear", "Close", closeEditor);
  close.dataset.focus = "backupsClose";
  panel.replaceChildren(
    el("div", "editor-heading", "Backups"),
    el("div", "hint-text", "A copy of the layout is kept each time the pad confirms a save; the newest 20 stay."),
    group("app-list", list),
    group("btn-row", close),
  );
  callHost("list_backups").then((backups) => {
    if (!list.isConnected) return;
    shown = Array.isArray(backups) ? backups : [];
    const items = shown.map((backup, index) => {
      const keys = `${backup.boundKeys} ${backup.boundKeys === 1 ? "key" : "keys"}`;
      const item = option("app-list-item backup-item");
      item.append(el("span", null, localTime(backup.savedAt)), el("span", "backup-keys", keys));
      item.dataset.index = String(index);
      item.setAttribute("aria-selected", "false");
      return item;
    });
    setTabStop(items, 0);
    list.replaceChildren(...items);
    if (items.length === 0) list.after(el("div", "backup-none", "No backups yet"));
  });
}

/** @param {Backup} backup */
async function restoreBackup(backup) {
  if (!confirm(`Show the backup of ${localTime(backup.savedAt)} as unsaved changes?`)) return;
  let text;
  try {
    text = await callHost("read_backup", { name: backup.name });
  } catch (error) {
    alert(`Restore failed: ${errorText(error)}`);
    return;
  }
  closeEditor();
  await adoptLayoutFile(String(text), "Restore failed");
}

export function wireBackups() {
  byId("backupsBtn").addEventListener("click", showBackups);
}
