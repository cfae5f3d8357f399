// axe-core over the page in each of its main states, and what screen readers are told:
// the pill as a polite live region, names of the save button and the editor's controls.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, layout, print } from "./support/layouts.mjs";

const sample = layout({
  "0.0": app("C:\\Users\\me\\AppData\\Roaming\\tolvane\\shortcuts\\Visual Studio Code.lnk", "Visual Studio Code"),
  0.1: print("Kind regards, Åsa"),
  0.2: combo("LEFT_CONTROL", "LEFT_SHIFT", "ESCAPE"),
});
const shortcuts = [
  { name: "Calculator", path: "C:\\Windows\\System32\\calc.exe" },
  { name: "Spotify", path: "C:\\Users\\me\\AppData\\Roaming\\tolvane\\shortcuts\\Spotify.lnk" },
  { name: "Terminal", path: "C:\\Users\\me\\AppData\\Roaming\\tolvane\\shortcuts\\Terminal.lnk" },
];
const backups = [{ name: "b1", savedAt: "2026-01-01T10:00:00.000Z", boundKeys: 3 }];

const withPage = pageSuite({ defaults: { stored: JSON.stringify(sample) } });

// Colours are read where their eases end.
const noEases = (h) => h.page.addStyleTag({ content: "* { transition: none !important; }" });

test("axe finds nothing in any main state of the page", () =>
  withPage(
    {
      answers: {
        get_device_problem: { value: { detail: "Brenvik Zezo may not open /dev/ttyACM0." } },
        scan_shortcuts_folder: { value: shortcuts },
        list_backups: { value: backups },
        save_layout_to_serial: { hold: true },
        import_layout: {
          value: JSON.stringify(layout({ 0.4: app("poweroff", "Firefox"), "1.0": app("C:\\calc.exe", "") })),
        },
      },
    },
    async (h) => {
      await noEases(h);
      const states = [
        ["nothing selected", async () => {}],
        [
          "a notice shown",
          async () => {
            await h.page.clock.runFor(1500);
            await h.settle();
            assert.equal(await h.page.isVisible("#deviceNotice"), true);
          },
        ],
        ["key selected", () => h.openKey(0)],
        ["App area", () => h.openKey(0, "App")],
        ["App area, filter without a match", () => h.page.fill("#appFilter", "zzz")],
        ["Print area", () => h.openKey(1, "Print")],
        ["Combo area", () => h.openKey(2, "Combo")],
        ["saving", () => h.page.click("#saveLayoutBtn")],
        [
          "backups",
          async () => {
            await h.page.click("#backupsBtn");
            await h.settle();
          },
        ],
        [
          "Move to… dialog",
          async () => {
            await h.openKey(2);
            await h.page.click('[data-focus="move"]');
          },
        ],
        [
          "Copy layer to… dialog",
          async () => {
            await h.page.keyboard.press("Escape");
            await h.page.click("#copyLayerBtn");
          },
        ],
        [
          "settings dialog",
          async () => {
            await h.page.keyboard.press("Escape");
            await h.page.click("#settingsBtn");
          },
        ],
        [
          "activity with a failed launch and its notice",
          async () => {
            await h.page.keyboard.press("Escape");
            await h.emit("activity", {
              id: 1,
              revision: 1,
              time: 0,
              kind: "launch",
              outcome: "failed",
              path: "/gone",
              key: null,
              result: "notFound",
              pid: null,
              detail: "No such file or directory",
            });
            assert.equal(await h.page.isVisible("#launchNotice"), true);
            await h.page.click("#activityBtn");
            await h.settle();
          },
        ],
        [
          "import dialog",
          async () => {
            await h.page.keyboard.press("Escape");
            await h.page.click("#importBtn");
            await h.settle();
            assert.equal(await h.page.evaluate(() => importDialog.open), true);
          },
        ],
        [
          "the pad's new layout over unsaved edits",
          async () => {
            await h.page.keyboard.press("Escape");
            await h.page.evaluate(() =>
              __store.replaceEntries([{ layer: 0, key: 8, entry: { type: "print", value: "mine", appName: "" } }]),
            );
            await h.emit("layoutConfirmed", JSON.stringify(layout({ "0.0": app("C:\\calc.exe", "Calculator") })));
            assert.equal(await h.page.evaluate(() => padLayoutDialog.open), true);
          },
        ],
      ];
      for (const [state, reach] of states) {
        await reach();
        assert.deepEqual(await h.axeViolations(), [], state);
      }
    },
  ));

test("the pill is a polite live region; the save button names its state", () =>
  withPage({ answers: { save_layout_to_serial: { hold: true } } }, async (h) => {
    const pill = await h.page.evaluate(() => ({
      role: statusPill.getAttribute("role"),
      atomic: statusPill.getAttribute("aria-atomic"),
      dotHidden: statusDot.getAttribute("aria-hidden"),
    }));
    assert.deepEqual(pill, { role: "status", atomic: "true", dotHidden: "true" });
    const spoken = async () =>
      (await h.page.locator("header").ariaSnapshot()).match(/(?<=- )(button "[^"]*"|status: .*)/g);
    assert.deepEqual(await spoken(), ['button "Save to Macropad"', "status: Searching...", 'button "Settings"']);
    await h.page.clock.runFor(1500);
    await h.settle();
    assert.deepEqual(await spoken(), ['button "Save to Macropad"', "status: Disconnected", 'button "Settings"']);

    await h.page.click("#saveLayoutBtn");
    assert.deepEqual(await spoken(), ['button "Uploading..."', "status: Saving...", 'button "Settings"']);
    await h.release("save_layout_to_serial", { value: "Success" });
    assert.deepEqual((await spoken())[0], 'button "Uploaded!"');
    assert.equal(await h.text("#announcer"), "Layout uploaded to the Macropad");
  }));

test("editor controls: a named group of pressed-state type buttons, named fields and lists", () =>
  withPage({ answers: { scan_shortcuts_folder: { value: shortcuts } } }, async (h) => {
    await h.openKey(0, "App");
    await h.settle();
    const snapshot = await h.page.locator("#rightPanel").ariaSnapshot();
    for (const line of [
      '- heading "Key 0" [level=2]',
      '- group "Action type":',
      '- button "App" [pressed]',
      '- button "Print"',
      '- textbox "Filter shortcuts"',
      '- listbox "Shortcuts":',
      '- option "Calculator"',
    ])
      assert.ok(snapshot.includes(line), `${line}\nin\n${snapshot}`);

    await h.openKey(1, "Print");
    assert.match(
      await h.page.locator("#rightPanel").ariaSnapshot(),
      /- textbox "Text to type":\n.*\n\s+- text: Kind regards, Åsa/,
    );
    await h.openKey(2, "Combo");
    const box = await h.page.evaluate(() => ({
      role: comboDisplay.getAttribute("role"),
      name: comboDisplay.getAttribute("aria-label"),
      help: document.getElementById(comboDisplay.getAttribute("aria-describedby")).textContent,
    }));
    assert.deepEqual(box, {
      role: "textbox",
      name: "Key combination",
      help: "Press the keys one after another. Tab leaves the box; Escape is recorded as a key.",
    });
  }));
