// "Add program…" in the App area: the installed programs with a filter, "Other
// program…", and the new shortcut bound to the open key as one step.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, empty } from "./support/layouts.mjs";

const withPage = pageSuite();

const installed = [
  { name: "Calculator", path: "/usr/share/applications/calc.desktop" },
  { name: "Text Editor", path: "/usr/share/applications/editor.desktop" },
  { name: "Terminal", path: "/usr/share/applications/term.desktop" },
];
const added = { name: "Text Editor", path: "/home/me/.local/share/tolvane/shortcuts/editor.desktop" };
const entry = (h) => h.page.evaluate(() => __store.keymaps()[0][4]);
const shownPrograms = (h) => h.page.locator("#programList .app-list-item").allTextContents();

async function openDialog(h) {
  await h.openKey(4, "App");
  await h.settle();
  await h.page.click("#addProgramBtn");
  await h.settle();
}

test("an empty folder says what to do, and the hint names the kinds the host lists", () =>
  withPage(
    {
      answers: {
        get_shortcut_kinds: { value: ["desktop entries (.desktop)", "executable files", "shortcuts (.lnk, .url)"] },
      },
    },
    async (h) => {
      await h.openKey(4, "App");
      await h.settle();
      assert.equal(await h.text("#appNoMatch"), "No programs yet — Add program… or put launchers into the folder");
      assert.equal(
        await h.text(".hint-text"),
        "Lists the desktop entries (.desktop), executable files and shortcuts (.lnk, .url) in 📁 Folder; Refresh reads it again.",
      );
    },
  ));

test("choosing an installed program adds it, refreshes the list and binds the key as one step", () =>
  withPage({ answers: { list_installed_programs: { value: installed }, add_program: { value: added } } }, async (h) => {
    await openDialog(h);
    assert.equal(await h.page.evaluate(() => addProgramDialog.open), true);
    assert.deepEqual(await shownPrograms(h), ["Calculator", "Text Editor", "Terminal"]);
    await h.page.fill("#programFilter", "te");
    assert.deepEqual(await shownPrograms(h), ["Text Editor", "Terminal"]);

    await h.answer("scan_shortcuts_folder", { value: [added] });
    await h.page.locator("#programList .app-list-item", { hasText: "Text Editor" }).click();
    await h.settle();
    assert.deepEqual(
      (await h.calls("add_program")).map((call) => call.args),
      [{ programPath: installed[1].path }],
    );
    assert.equal(await h.page.evaluate(() => addProgramDialog.open), false);
    assert.deepEqual(await entry(h), app(added.path, added.name));
    assert.deepEqual(await h.page.locator("#appList .app-list-item").allTextContents(), ["Text Editor"]);
    assert.equal(await h.page.getAttribute("#appList .app-list-item", "aria-selected"), "true");
    assert.equal(await h.page.evaluate(() => __store.undoCount()), 1);
    await h.page.evaluate(() => __store.undo());
    assert.deepEqual(await entry(h), empty());
  }));

test("Enter in the filter adds the first match", () =>
  withPage({ answers: { list_installed_programs: { value: installed }, add_program: { value: added } } }, async (h) => {
    await openDialog(h);
    await h.page.fill("#programFilter", "TERM");
    await h.page.press("#programFilter", "Enter");
    await h.settle();
    assert.deepEqual(
      (await h.calls("add_program")).map((call) => call.args),
      [{ programPath: installed[2].path }],
    );
  }));

test("a listing that did not end in time says so, and Other program… still works", () => {
  const late = 'The installed programs could not be listed within 10 s. "Other program…" still adds any program.';
  return withPage(
    { answers: { list_installed_programs: { error: late }, add_program: { value: added } } },
    async (h) => {
      await openDialog(h);
      assert.equal(await h.text("#addProgramProblem"), late);
      assert.equal(await h.text("#programNone"), "No programs found", "no longer looking");
      await h.answer("choose_program", { value: "/usr/bin/editor" });
      await h.page.click("#otherProgramBtn");
      await h.settle();
      assert.deepEqual(await entry(h), app(added.path, added.name));
    },
  );
});

test("Other program… adds the file chosen; a cancelled choice or a refusal binds nothing", () =>
  withPage(
    { answers: { add_program: { error: '"/tmp/notes.txt" is no program, launcher or shortcut.' } } },
    async (h) => {
      await openDialog(h);
      assert.equal(await h.text("#programNone"), "No programs found");
      await h.page.click("#otherProgramBtn");
      await h.settle();
      assert.deepEqual(await h.calls("add_program"), []);

      await h.answer("choose_program", { value: "/tmp/notes.txt" });
      await h.page.click("#otherProgramBtn");
      await h.settle();
      assert.deepEqual(
        (await h.calls("add_program")).map((call) => call.args),
        [{ programPath: "/tmp/notes.txt" }],
      );
      assert.equal(await h.text("#addProgramProblem"), '"/tmp/notes.txt" is no program, launcher or shortcut.');
      assert.equal(await h.page.evaluate(() => addProgramDialog.open), true);
      assert.deepEqual(await entry(h), empty());

      await h.page.click("#addProgramCancelBtn");
      assert.equal(await h.page.evaluate(() => addProgramDialog.open), false);
      assert.equal(await h.page.evaluate(() => __store.undoCount()), 0);
    },
  ));

test("a late listing of an earlier opening never replaces the newer one", () =>
  withPage({ answers: { list_installed_programs: { hold: true } } }, async (h) => {
    await openDialog(h);
    await h.page.click("#addProgramCancelBtn");
    await h.page.click("#addProgramBtn");
    await h.settle();
    await h.release("list_installed_programs", { value: installed.slice(0, 1) }, { newest: true });
    assert.deepEqual(await shownPrograms(h), ["Calculator"]);
    await h.release("list_installed_programs", { value: installed });
    assert.deepEqual(await shownPrograms(h), ["Calculator"]);
  }));
