// The backups the host keeps of each confirmed save, listed in the right panel; one
// is restored as unsaved changes after a confirmation.

import { callHost, errorText } from "./bridge.js";
import { adoptLayoutFile } from "./layout_transfer.js";
import { closeEditor, showBackups } from "./selection.js";
import { button, byId, el, group, option, setTabStop, wireOptionList } from "./dom.js";
import { localTime } from "./local_time.js";
import { _, format, ngettext } from "./translation.js";

/** @typedef {import("./bridge.js").Backup} Backup */

/** @param {HTMLElement} panel */
export function renderBackups(panel) {
  const list = el("div", "app-list-items");
  list.id = "backupList";
  list.setAttribute("aria-label", _("Backups"));
  /** @type {Backup[]} */
  let shown = [];
  wireOptionList(list, (item) => restoreBackup(shown[Number(item.dataset.index)]));
  const close = button("btn-clear", _("Close"), closeEditor);
  close.dataset.focus = "backupsClose";
  panel.replaceChildren(
    el("div", "editor-heading", _("Backups")),
    el("div", "hint-text", _("A copy of the layout is kept each time the pad confirms a save; the newest 20 stay.")),
    group("app-list", list),
    group("btn-row", close),
  );
  callHost("list_backups").then((backups) => {
    if (!list.isConnected) return;
    shown = Array.isArray(backups) ? backups : [];
    const items = shown.map((backup, index) => {
      const count = backup.boundKeys;
      const keys = format(ngettext("{count} key", "{count} keys", count), { count });
      const item = option("app-list-item backup-item");
      item.append(el("span", null, localTime(backup.savedAt)), el("span", "backup-keys", keys));
      item.dataset.index = String(index);
      item.setAttribute("aria-selected", "false");
      return item;
    });
    setTabStop(items, 0);
    list.replaceChildren(...items);
    if (items.length === 0) list.after(el("div", "backup-none", _("No backups yet")));
  });
}

/** @param {Backup} backup */
async function restoreBackup(backup) {
  // TRANSLATORS: {time} is when the backup was kept, as "2026-12-16 05:30:39".
  if (!confirm(format(_("Show the backup of {time} as unsaved changes?"), { time: localTime(backup.savedAt) }))) return;
  let text;
  try {
    text = await callHost("read_backup", { name: backup.name });
  } catch (error) {
    alert(format(_("Restore failed: {reason}"), { reason: errorText(error) }));
    return;
  }
  closeEditor();
  await adoptLayoutFile(String(text), _("Restore failed: {reason}"));
}

export function wireBackups() {
  byId("backupsBtn").addEventListener("click", showBackups);
}
