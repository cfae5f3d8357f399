// The right panel: the empty state, the backups, or the open key's editor with its
// type buttons, key tools and the area of the chosen type.

import { emptyEntry } from "./layout.js";
import { closeEditor, isShowingBackups, selectedKey, selectedType, setEntry, setType } from "./selection.js";
import { copyKey, hasClipboard, pasteKey } from "./key_tools.js";
import { openMoveDialog } from "./move_dialog.js";
import { renderAppArea } from "./app_area.js";
import { renderPrintArea } from "./print_area.js";
import { renderComboArea } from "./combo_area.js";
import { renderBackups } from "./backups.js";
import { button, byId, el, group, keepingFocus } from "./dom.js";
import { _, format } from "./translation.js";
import { typeName } from "./tile_looks.js";

/** @typedef {import("./selection.js").ActionType} ActionType */

const rightPanel = byId("rightPanel");
/** @type {ActionType[]} */
const TYPE_BUTTONS = ["app", "print", "combo"];

export function renderRight() {
  const keyInEditor = selectedKey();
  if (isShowingBackups()) {
    renderBackups(rightPanel);
    return;
  }
  if (keyInEditor === null) {
    const icon = el("div", "empty-icon", "▣");
    icon.setAttribute("aria-hidden", "true");
    rightPanel.replaceChildren(group("empty-state", icon, el("div", "empty-title", _("No key selected"))));
    return;
  }

  const typeLabel = el("div", "sub-label", _("Action type"));
  typeLabel.id = "typeLabel";
  const typeGrid = el("div", "type-grid");
  typeGrid.setAttribute("role", "group");
  typeGrid.setAttribute("aria-labelledby", "typeLabel");
  for (const type of TYPE_BUTTONS) {
    const typeButton = button("type-btn", typeName(type), () => setType(type));
    if (type === selectedType()) typeButton.classList.add(`sel-${type}`);
    typeButton.setAttribute("aria-pressed", String(type === selectedType()));
    typeButton.dataset.focus = `type-${type}`;
    typeGrid.append(typeButton);
  }
  const subArea = el("div");
  subArea.id = "subArea";

  keepingFocus(() =>
    rightPanel.replaceChildren(
      el("div", "editor-heading", _("Configuring")),
      group(
        "editor-key-row",
        el("h2", "editor-key-name", format(_("Key {key}"), { key: keyInEditor })),
        keyTools(keyInEditor),
      ),
      el("div", "divider"),
      typeLabel,
      typeGrid,
      subArea,
    ),
  );
  if (selectedType()) renderSub();
}

/**
 * Copy, paste and move for the key in the editor.
 * @param {number} key
 */
function keyTools(key) {
  /**
   * @param {string} label
   * @param {string} title
   * @param {string} focusName
   * @param {() => void} onClick
   */
  const tool = (label, title, focusName, onClick) => {
    const tool = button("btn-tool", label, onClick);
    tool.title = title;
    tool.dataset.focus = focusName;
    return tool;
  };
  const paste = tool(_("Paste"), _("Paste onto this key (Ctrl+V)"), "paste", () => pasteKey(key));
  paste.id = "pasteBtn";
  paste.disabled = !hasClipboard();
  const move = tool(_("Move to…"), _("Swap this key with another key of the layer"), "move", () => openMoveDialog(key));
  move.setAttribute("aria-haspopup", "dialog");
  return group(
    "tool-row",
    // TRANSLATORS: copies the key's binding to the program's own clipboard.
    tool(_("Copy"), _("Copy this key (Ctrl+C)"), "copy", () => copyKey(key)),
    paste,
    move,
  );
}

// The area of the chosen type, drawn anew: what it held unconfirmed is dropped.
function renderSub() {
  const area = byId("subArea");
  keepingFocus(() => {
    area.replaceChildren();
    const type = selectedType();
    if (type === "app") renderAppArea(area, clearKey);
    else if (type === "print") renderPrintArea(area, clearKey);
    else if (type === "combo") renderComboArea(area, clearKey);
  });
}

function clearKey() {
  setEntry(emptyEntry());
  renderSub();
}

/**
 * Escape in the editor closes it (the capture box records Escape instead).
 * @param {KeyboardEvent} event
 */
function onEditorEscape(event) {
  const inPanel = event.target instanceof Node && rightPanel.contains(event.target);
  if (event.key !== "Escape" || !inPanel || (selectedKey() === null && !isShowingBackups())) return;
  event.preventDefault();
  closeEditor();
}

export function wireEditor() {
  document.addEventListener("keydown", onEditorEscape);
}
