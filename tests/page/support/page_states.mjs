// The page's states that show texts, one after another, as steps that both of the
// page's drivers take: the page tests in Chromium and the whole-program tests in the
// real window (through WebKit's inspector and X input). A state is entered by its
// `steps`, is there once `ready` (an expression in the page) holds, and is left by its
// `leave` steps. Steps: { click: selector }, { press: key } (as Playwright names it),
// { run: expression in the page }, { media: "print" | "screen" }.
//
//   node page_states.mjs   prints the states, the sample layouts and the check as JSON
import { englishLeftInPage } from "./pseudo_language.mjs";
import { app, combo, layout, print } from "./layouts.mjs";

const FIRST_TILE = "#keyGrid .key-btn[data-key='0']";
/** @param {string} type */
const typeButton = (type) => `.type-grid .type-btn[data-focus="type-${type}"]`;
/** @param {string} type */
const area = (type) => [{ click: FIRST_TILE }, { click: typeButton(type) }];
/** @param {string} dialog */
const isOpen = (dialog) => `document.querySelector(${JSON.stringify(dialog)}).open`;
const ESCAPE = [{ press: "Escape" }];
/** @param {string} dialog */
const modal = (dialog) => ({
  name: dialog,
  steps: [{ run: `document.querySelector(${JSON.stringify(dialog)}).showModal()` }],
  ready: isOpen(dialog),
  leave: [{ run: `document.querySelector(${JSON.stringify(dialog)}).close()` }],
});

export const PAGE_STATES = [
  { name: "first view", steps: [], ready: "document.querySelectorAll('#keyGrid .key-btn').length === 9", leave: [] },
  {
    name: "app area",
    steps: area("app"),
    ready: "document.querySelector('#appList .app-list-item') !== null",
    leave: [],
  },
  { name: "print area", steps: area("print"), ready: "document.getElementById('printInput') !== null", leave: [] },
  {
    name: "combo area",
    // The keys pressed show in the display as they are captured.
    steps: [...area("combo"), { click: "#comboDisplay" }, { press: "Control" }, { press: "a" }],
    ready: "document.getElementById('comboDisplay').textContent.includes('LEFT_CONTROL')",
    leave: [],
  },
  {
    name: "#settingsDialog",
    steps: [{ click: "#settingsBtn" }],
    // The switches take their state from the host's answer.
    ready: `${isOpen("#settingsDialog")} && document.getElementById('runInBackgroundSwitch').getAttribute('aria-disabled') === 'false'`,
    leave: ESCAPE,
  },
  {
    name: "#addProgramDialog",
    steps: [...area("app"), { click: "#addProgramBtn" }],
    ready: `${isOpen("#addProgramDialog")} && document.querySelector('#programList .app-list-item') !== null`,
    leave: ESCAPE,
  },
  {
    name: "#moveDialog",
    steps: [...area("app"), { click: '[data-focus="move"]' }],
    ready: isOpen("#moveDialog"),
    leave: ESCAPE,
  },
  { name: "#copyLayerDialog", steps: [{ click: "#copyLayerBtn" }], ready: isOpen("#copyLayerDialog"), leave: ESCAPE },
  {
    name: "#activityDialog",
    steps: [{ click: "#activityBtn" }],
    ready: `${isOpen("#activityDialog")} && document.querySelector('#activityList li') !== null`,
    leave: ESCAPE,
  },
  modal("#importDialog"),
  modal("#padLayoutDialog"),
  {
    name: "backups",
    steps: [{ click: "#backupsBtn" }],
    ready: "document.querySelector('#backupList .backup-item, .backup-none') !== null",
    leave: [],
  },
  {
    name: "printed sheet",
    steps: [{ run: "window.dispatchEvent(new Event('beforeprint'))" }, { media: "print" }],
    ready: "document.querySelector('#printSheet .sheet-layer') !== null",
    leave: [{ media: "screen" }],
  },
];

// The layout the states are shown over, with a draft of unsaved edits (the header
// shows its marker), and the words of the user's own texts and file names in them.
export const SAMPLE = {
  stored: layout({
    "0.0": app("C:\\Windows\\System32\\calc.exe", "Calculator"),
    0.1: print("Notes"),
    0.2: combo("LEFT_CONTROL", "LEFT_SHIFT", "ESCAPE"),
    3.4: print("Notes"),
  }),
  draft: layout({
    "0.0": app("C:\\Windows\\System32\\calc.exe", "Calculator"),
    0.2: combo("LEFT_CONTROL", "LEFT_SHIFT", "ESCAPE"),
  }),
};
// The words no language changes: the user's own texts and file names in the sample,
// the shortcuts folder's name, the product's name, and the lists' "and", which comes
// from the engine's own locale data (it has none for the pseudo-language).
export const KEPT_WORDS = [
  ...["Notes", "Calculator", "calc", "exe", "Windows", "System32", "Users", "me"],
  ...["tolvane", "shortcuts", "Brenvik", "Zezo", "and"],
];

if (import.meta.url === `file://${process.argv[1]}`) {
  const check = englishLeftInPage.toString();
  process.stdout.write(JSON.stringify({ states: PAGE_STATES, sample: SAMPLE, keptWords: KEPT_WORDS, check }));
}
