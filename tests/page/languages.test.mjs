// The page in every language: the first view already translated, a pseudo-language
// that leaves no English word, every text inside its box at both window sizes, the
// right-to-left page mirrored, and the settings' choice taking effect at once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { PSEUDO, englishLeftInPage, pseudoCatalogModule } from "./support/pseudo_language.mjs";
import { KEPT_WORDS, PAGE_STATES, SAMPLE } from "./support/page_states.mjs";
import { languagesOf } from "../../host/tools/page_catalogs.mjs";

const LANGUAGES = languagesOf(new URL("../../po", import.meta.url).pathname);
const SIZES = [
  { width: 1100, height: 700 },
  { width: 900, height: 620 },
];
const answers = {
  scan_shortcuts_folder: { value: [{ name: "Calculator", path: "C:\\Windows\\System32\\calc.exe" }] },
  list_installed_programs: { value: [{ name: "Calculator", path: "C:\\Windows\\System32\\calc.exe" }] },
  list_backups: { value: [{ name: "b1.json", savedAt: "2026-12-16T05:30:39Z", boundKeys: 3 }] },
  // One event of each kind the activity words, for its view.
  get_activity: {
    value: [
      { kind: "connected", outcome: "ok", port: "COM7", vendor: "239a", product: "8029" },
      { kind: "disconnected", outcome: "ok", port: "COM7", reason: null },
      { kind: "launch", outcome: "ok", path: "C:\\Windows\\System32\\calc.exe", result: "started", pid: 42 },
      { kind: "launch", outcome: "failed", path: "C:\\Windows\\System32\\calc.exe", result: "notFound" },
      { kind: "upload", outcome: "ok", source: "window", lines: 90, durationMs: 950, error: null },
      { kind: "ignoredLines", outcome: "ignored", count: 2, first: "HELLO" },
      { kind: "invalidText", outcome: "ignored", port: "COM7" },
    ].map((event, index) => ({ id: index + 1, revision: 1, time: 0, key: null, ...event })),
  },
};

const withPage = pageSuite({
  defaults: { stored: JSON.stringify(SAMPLE.stored), draft: JSON.stringify(SAMPLE.draft), answers },
});

/** Opens the page in `code`, as the host names it. */
const inLanguage = (code, options, body) =>
  withPage({ language: { chosen: "", system: [code] }, moreCatalogs: pseudoCatalogModule(), ...options }, body);

/** Takes the steps of a page state in Chromium. */
async function take(h, steps) {
  for (const step of steps) {
    if ("click" in step) await h.page.click(step.click);
    else if ("press" in step) await h.page.keyboard.press(step.press);
    else if ("run" in step) await h.page.evaluate(step.run);
    else await h.page.emulateMedia({ media: step.media });
    await h.settle();
  }
}

// The page's states that show texts, one after another; `look` runs in each.
async function throughStates(h, look) {
  await h.settle();
  for (const state of PAGE_STATES) {
    await take(h, state.steps);
    assert.ok(await h.page.evaluate(state.ready), `${state.name}: ${state.ready}`);
    await look(state.name);
    await take(h, state.leave);
  }
}

// Runs in the page: each text that sticks out of the element holding it (one that is
// cut with an ellipsis, or scrolls, may), each of the header's parts outside the
// header, and the pill's width.
function overflowsInPage() {
  const problems = [];
  const clips = (element) => {
    for (let at = element; at && at !== document.body; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (style.textOverflow === "ellipsis" || at.classList.contains("visually-hidden")) return true;
    }
    return false;
  };
  const clippingAncestor = (element) => {
    for (let at = element.parentElement; at && at !== document.body; at = at.parentElement)
      if (getComputedStyle(at).overflowX !== "visible") return at;
    return null;
  };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const holder = node.parentElement;
    if (!holder || !node.textContent?.trim() || holder.closest("select, script, style") || clips(holder)) continue;
    const box = holder.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) continue; // not shown
    const range = document.createRange();
    range.selectNodeContents(node);
    const text = range.getBoundingClientRect();
    // A line's glyphs may reach a little above and below a tight line height.
    const slack = parseFloat(getComputedStyle(holder).fontSize) * 0.4;
    if (
      text.right > box.right + 1 ||
      text.left < box.left - 1 ||
      text.bottom > box.bottom + slack ||
      text.top < box.top - slack
    )
      problems.push(`"${node.textContent.trim().slice(0, 60)}" sticks out of ${holder.id || holder.className}`);
    // Nor may the text run past the side of the panel or dialog that clips it.
    const clipper = clippingAncestor(holder);
    if (clipper) {
      const edge = clipper.getBoundingClientRect();
      const left = edge.left + clipper.clientLeft;
      if (text.right > left + clipper.clientWidth + 1 || text.left < left - 1)
        problems.push(`"${node.textContent.trim().slice(0, 60)}" runs out of ${clipper.id || clipper.className}`);
    }
  }
  const header = document.querySelector("header").getBoundingClientRect();
  for (const part of document.querySelectorAll("header > *, .header-right > *")) {
    const box = part.getBoundingClientRect();
    if (box.width > 0 && (box.left < header.left - 1 || box.right > header.right + 1))
      problems.push(`${part.id || part.className} is outside the header`);
  }
  const pill = document.getElementById("statusPill").getBoundingClientRect().width;
  if (pill > 0 && Math.abs(pill - 130) > 0.5) problems.push(`the pill is ${pill}px wide`);
  return problems;
}

test("the first view is drawn in the host's language, its direction and lang set", () =>
  inLanguage("de_DE.UTF-8", {}, async (h) => {
    assert.equal(await h.text("#saveLayoutBtn"), "Aufs Macropad speichern");
    assert.equal(await h.text("#gridLabel"), "Tasten – Ebene 0");
    assert.deepEqual(await h.page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), [
      "de",
      "ltr",
    ]);
    assert.equal(await h.text("#statusText"), "Suche …");
  }));

test("a language without a catalog, or a host that names none, gives English", () =>
  inLanguage("sv_SE", {}, async (h) => {
    assert.equal(await h.text("#saveLayoutBtn"), "Save to Macropad");
    assert.equal(await h.page.evaluate(() => document.documentElement.lang), "en");
  }));

test("the pseudo-language leaves no English word in any state, key names and protocol words kept", () =>
  inLanguage(PSEUDO, {}, async (h) => {
    const found = [];
    await throughStates(h, async (state) => {
      const left = await h.page.evaluate(englishLeftInPage, KEPT_WORDS);
      found.push(...left.map((word) => `${state}: ${word}`));
    });
    assert.deepEqual(found, []);
    assert.equal(await h.page.locator("#keyGrid .key-label").nth(2).textContent(), "LEFT_CONTROL+LEFT_SHIFT+ESCAPE");
  }));

for (const code of ["en", ...LANGUAGES]) {
  test(`${code}: every text stays in its box at 1100×700 and 900×620`, async () => {
    for (const viewport of SIZES) {
      await inLanguage(code, { viewport }, async (h) => {
        const found = [];
        await throughStates(h, async (state) => {
          const problems = await h.page.evaluate(overflowsInPage);
          found.push(...problems.map((problem) => `${viewport.width}×${viewport.height}, ${state}: ${problem}`));
        });
        assert.deepEqual(found, []);
      });
    }
  });
}

test("right to left: the panels, the grid and the arrow keys are mirrored", () =>
  inLanguage("ar", {}, async (h) => {
    assert.equal(await h.page.evaluate(() => document.documentElement.dir), "rtl");
    const left = (selector) => h.page.$eval(selector, (element) => element.getBoundingClientRect().left);
    assert.ok((await left(".right-panel")) < (await left(".left-panel")), "the editor is on the left");
    assert.ok((await left("#keyGrid .key-btn:nth-child(1)")) > (await left("#keyGrid .key-btn:nth-child(2)")));
    await h.tile(4).focus();
    await h.page.keyboard.press("ArrowLeft");
    assert.equal(await h.focused(), "key-5", "the left arrow goes on to the next key");
    await h.page.keyboard.press("ArrowRight");
    await h.page.keyboard.press("ArrowRight");
    assert.equal(await h.focused(), "key-3");
    const printed = await h.page.$eval("#printSheet", (sheet) => sheet.dir || getComputedStyle(sheet).direction);
    assert.equal(printed, "rtl");
  }));

test("user texts keep their own direction in a right-to-left page", () =>
  inLanguage("ar", {}, async (h) => {
    await h.tile(0).click();
    await h.page.locator('.type-grid .type-btn[data-focus="type-app"]').click();
    await h.settle();
    for (const selector of ["#appBoundPath", ".app-bound-name", "#appList .app-list-item", "#keyGrid .key-label"])
      assert.equal(await h.page.$eval(selector, (element) => element.dir), "auto", selector);
  }));

test("the settings' language changes the page at once and is kept by the host", () =>
  withPage({ language: { chosen: "", system: ["en_US"] } }, async (h) => {
    await h.page.click("#settingsBtn");
    await h.settle();
    const choices = await h.page.$$eval("#languageSelect option", (options) =>
      options.map((option) => [option.value, option.textContent]),
    );
    assert.deepEqual(choices[0], ["", "System default"]);
    assert.ok(
      choices.some(([code, name]) => code === "ja" && name === "日本語"),
      "each by its own name",
    );
    await h.page.selectOption("#languageSelect", "fr");
    await h.settle();
    assert.deepEqual((await h.calls("set_settings")).at(-1).args, { settings: { language: "fr" } });
    assert.equal(await h.text("#settingsTitle"), "Réglages");
    assert.equal(await h.text("#saveLayoutBtn"), "Enregistrer sur le Macropad");
    assert.equal(await h.page.locator("#keyGrid .key-badge").nth(0).textContent(), "Appli");
    await h.page.selectOption("#languageSelect", "");
    await h.settle();
    assert.equal(await h.text("#saveLayoutBtn"), "Save to Macropad", "the system's language again");
  }));

test("the settings' choice wins over the system's languages from the first drawing", () =>
  withPage({ language: { chosen: "pl", system: ["de"] } }, async (h) => {
    assert.equal(await h.text("#saveLayoutBtn"), "Zapisz na Macropadzie");
  }));

test("the entry page's own texts are the catalog's English messages", () =>
  withPage({}, async (h) => {
    const before = await h.page.evaluate(() => document.body.innerHTML);
    await h.page.evaluate(async () => (await import("/static_texts.js")).showStaticTexts());
    assert.equal(await h.page.evaluate(() => document.body.innerHTML), before);
  }));

test("the device notice shows the host's words in the user's language, else its English detail", async () => {
  const busy = {
    port: "/dev/ttyACM0",
    kind: "busy",
    detail: "/dev/ttyACM0 is in use by minicom (process 4242). Close it, and the pad connects.",
    holder: { pid: 4242, name: "minicom" },
  };
  const told = "/dev/ttyACM0 wird von minicom (Prozess 4242) verwendet. Schließen Sie es, dann verbindet sich das Pad.";
  const denied = { port: "/dev/ttyACM0", kind: "permission", detail: "Brenvik Zezo may not open /dev/ttyACM0." };
  for (const [problem, shown] of [
    [{ ...busy, text: told }, told],
    [
      { ...denied, text: "Brenvik Zezo darf /dev/ttyACM0 nicht öffnen." },
      "Brenvik Zezo darf /dev/ttyACM0 nicht öffnen.",
    ],
    [busy, busy.detail],
  ]) {
    await inLanguage("de", { answers: { ...answers, get_device_problem: { value: problem } } }, async (h) => {
      await h.page.clock.runFor(1500);
      await h.settle();
      assert.equal(await h.text("#deviceNotice"), shown);
    });
  }
});

test("a switch in the settings redraws at once every text shown, under the dialog and in it", () =>
  inLanguage("en", { answers: { ...answers, set_settings: { hold: true } } }, async (h) => {
    await h.page.evaluate(`window.englishLeftInPage = ${englishLeftInPage}`);
    const found = [];
    await throughStates(h, async (state) => {
      // The settings open over the page alone: not over another dialog, nor on paper.
      if (await h.page.evaluate(() => document.querySelector("dialog[open]") !== null || matchMedia("print").matches))
        return;
      await h.page.click("#settingsBtn");
      await h.settle();
      // Looked at in the same task as the switch, the host's answer held: whatever is
      // still English waits for a later draw.
      const left = await h.page.evaluate(
        ([code, allowed]) => {
          const select = /** @type {HTMLSelectElement} */ (document.getElementById("languageSelect"));
          select.value = code;
          select.dispatchEvent(new Event("change"));
          const systemDefault = select.options[0].textContent;
          return [...window.englishLeftInPage(allowed, true), ...(/[a-z]/.test(systemDefault) ? [systemDefault] : [])];
        },
        [PSEUDO, KEPT_WORDS],
      );
      found.push(...left.map((word) => `${state}: ${word}`));
      await h.page.selectOption("#languageSelect", "");
      await h.page.keyboard.press("Escape");
      await h.settle();
    });
    assert.deepEqual(found, []);
  }));

test("after a switch, the activity's notice, its layer mark and its view speak the new language", () =>
  withPage({ answers: { ...answers, set_settings: { hold: true } } }, async (h) => {
    const launch = { id: 1, revision: 1, time: 0, kind: "launch", outcome: "failed", path: "/gone" };
    await h.emit("activity", { ...launch, key: { layer: 2, key: 0, name: "" }, result: "notFound", detail: null });
    await h.page.click("#settingsBtn");
    await h.settle();
    await h.page.selectOption("#languageSelect", "de");
    const shown = (selector, place = "textContent") =>
      h.page.$eval(selector, (element, name) => element[name] ?? element.getAttribute(name), place);
    assert.equal(await shown("#activityBtn"), "Aktivität");
    assert.equal(await shown("#launchNoticeShow"), "Aktivität zeigen");
    assert.equal(await shown("#launchNoticeDismiss"), "Ausblenden");
    assert.equal(await shown(".pressed-layer", "title"), "Taste auf Ebene 2 gedrückt");
    await h.page.keyboard.press("Escape");
    await h.page.click("#launchNoticeShow");
    await h.settle();
    assert.deepEqual(
      await Promise.all(["#activityTitle", "#activityCopyBtn", "#activityCloseBtn"].map((selector) => shown(selector))),
      ["Aktivität", "Kopieren", "Schließen"],
    );
  }));
