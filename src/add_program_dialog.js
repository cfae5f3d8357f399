// "Add program…": the programs installed for the user, narrowed by a filter, and
// "Other program…" (the system's file dialog). The host puts a shortcut to the one
// chosen into the shortcuts folder; whoever opened the dialog gets its listing entry.

import { callHost } from "./bridge.js";
import { byId, keepingFocus, option, setTabStop, wireOptionList } from "./dom.js";
import { filterByName } from "./name_filter.js";

/** One program as the host lists it. @typedef {import("./bridge.js").ShortcutEntry} ProgramEntry */

const dialog = /** @type {HTMLDialogElement} */ (byId("addProgramDialog"));
const filter = /** @type {HTMLInputElement} */ (byId("programFilter"));

/** @type {ProgramEntry[]} */
let programs = [];
/** @type {ProgramEntry[]} */
let shownPrograms = [];
let listRequest = 0;
/** @type {(entry: ProgramEntry) => void} */
let whenAdded = () => {};

/** @param {(entry: ProgramEntry) => void} added gets the new shortcut's entry */
export function openAddProgramDialog(added) {
  whenAdded = added;
  programs = [];
  filter.value = "";
  showProblem("");
  showPrograms();
  byId("programNone").textContent = "Looking for programs…";
  dialog.showModal();
  filter.focus();
  const request = ++listRequest;
  callHost("list_installed_programs").then(
    (listed) => {
      if (request !== listRequest || !dialog.open) return;
      programs = Array.isArray(listed) ? listed : [];
      showPrograms();
    },
    (reason) => {
      if (request !== listRequest || !dialog.open) return;
      showPrograms();
      showProblem(String(reason));
    },
  );
}

export function wireAddProgramDialog() {
  byId("addProgramCancelBtn").addEventListener("click", () => dialog.close());
  byId("otherProgramBtn").addEventListener("click", chooseOtherProgram);
  filter.addEventListener("input", showPrograms);
  filter.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && shownPrograms.length > 0) {
      event.preventDefault();
      addProgram(shownPrograms[0].path);
    } else if (event.key === "ArrowDown" && shownPrograms.length > 0) {
      event.preventDefault();
      const items = [...byId("programList").querySelectorAll("[role=option]")].filter(
        (item) => item instanceof HTMLElement,
      );
      setTabStop(items, 0);
      items[0].focus();
    }
  });
  wireOptionList(byId("programList"), (item) => addProgram(shownPrograms[Number(item.dataset.index)].path));
}

function showPrograms() {
  const list = byId("programList");
  shownPrograms = filterByName(programs, filter.value);
  const items = shownPrograms.map((entry, index) => {
    const item = option("app-list-item", entry.name);
    item.dataset.index = String(index);
    item.title = entry.path;
    return item;
  });
  keepingFocus(() => list.replaceChildren(...items));
  setTabStop(items, 0);
  const none = byId("programNone");
  none.hidden = items.length > 0;
  none.textContent = programs.length > 0 ? "No program matches" : "No programs found";
}

function chooseOtherProgram() {
  callHost("choose_program").then(
    (path) => {
      if (typeof path === "string") addProgram(path);
    },
    (reason) => showProblem(String(reason)),
  );
}

/** @param {string} path */
function addProgram(path) {
  callHost("add_program", { programPath: path }).then(
    (entry) => {
      dialog.close();
      whenAdded(entry);
    },
    (reason) => showProblem(String(reason)),
  );
}

/** @param {string} text an empty text hides the problem */
function showProblem(text) {
  const problem = byId("addProgramProblem");
  problem.hidden = text === "";
  problem.textContent = text;
}
