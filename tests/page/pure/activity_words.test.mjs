// The activity's events in words, one case per kind and outcome.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { catalogOf, pageKeysOf } from "../../../host/tools/page_catalogs.mjs";
import { eventMark, eventWords, failureNotice, spokenLaunch } from "../../../src/activity_words.js";
import { addCatalogs, useLanguage } from "../../../src/translation.js";

const launch = { kind: "launch", path: "/usr/bin/notes", key: { layer: 0, key: 4, name: "Notes" }, detail: null };

test("every kind of event in words, with its mark", () => {
  const cases = [
    [
      { kind: "disconnected", outcome: "ok", port: "COM7", reason: null },
      "unplugged",
      "The pad on COM7 was unplugged.",
    ],
    [
      { kind: "disconnected", outcome: "failed", port: "COM7", reason: "COM7 is in use by another program." },
      "failed",
      "The pad on COM7 could not be opened: COM7 is in use by another program.",
    ],
    [
      { ...launch, outcome: "ok", result: "started", pid: 7 },
      "started",
      "Key 4, layer 0 (Notes): /usr/bin/notes started (process 7).",
    ],
    [
      { ...launch, outcome: "failed", result: "notAllowed", detail: "Permission denied" },
      "failed",
      "Key 4, layer 0 (Notes): /usr/bin/notes not allowed to run (Permission denied).",
    ],
    [
      { ...launch, outcome: "failed", result: "openerFailed", key: null, path: "C:\\a.url", detail: "gone" },
      "failed",
      "C:\\a.url the opener failed (gone); not bound to any key on this computer.",
    ],
    [
      { ...launch, outcome: "ignored", result: "nothingToStart", key: null, path: "" },
      "ignored",
      " nothing to start (an empty path); not bound to any key on this computer.",
    ],
    [
      { kind: "upload", outcome: "ok", source: "window", error: null, lines: 84, durationMs: 1234 },
      "confirmed",
      "Upload from the window confirmed (84 lines in 1.2 s).",
    ],
    [
      {
        kind: "upload",
        outcome: "failed",
        source: "commandLine",
        error: "Macropad not connected.",
        lines: 84,
        durationMs: 50,
      },
      "failed",
      "Upload from the command line failed (84 lines in 0.1 s): Macropad not connected.",
    ],
    [
      { kind: "ignoredLines", outcome: "ignored", count: 1, first: "hi" },
      "ignored",
      '1 line from the pad ignored (not LAUNCH_APP:), the first: "hi"',
    ],
    [
      { kind: "invalidText", outcome: "ignored", port: "COM7" },
      "ignored",
      "A line from the pad on COM7 was not valid UTF-8; the port was opened again.",
    ],
  ];
  for (const [event, mark, words] of cases) {
    assert.equal(eventMark(event), mark, words);
    assert.equal(eventWords(event), words);
  }
});

test("the screen reader hears the key, the program's name and the outcome", () => {
  assert.equal(spokenLaunch({ ...launch, result: "started" }), "Key 4, layer 0: Notes started");
  assert.equal(spokenLaunch({ ...launch, result: "notFound" }), "Key 4, layer 0: Notes not found");
  assert.equal(spokenLaunch({ ...launch, key: null, result: "notAProgram" }), "/usr/bin/notes not a program");
});

test("in another language the events read in the catalog's words, which the host's listing shares", () => {
  const po = (name) => readFileSync(path.resolve(import.meta.dirname, "../../../po", name), "utf8");
  const { messages } = catalogOf(po("de.po"), pageKeysOf(po("brenvik-zezo.pot")));
  addCatalogs({ de: { name: "Deutsch", plural: (n) => Number(n != 1), messages } });
  useLanguage("de");
  try {
    const failed = { ...launch, outcome: "failed", result: "notFound", detail: "No such file or directory" };
    assert.equal(
      eventWords(failed),
      "Taste 4, Ebene 0 (Notes): /usr/bin/notes nicht gefunden (No such file or directory).",
      "the system's detail stays its own",
    );
    assert.equal(eventMark({ kind: "upload", outcome: "ok" }), "bestätigt");
    assert.equal(spokenLaunch({ ...launch, result: "started" }), "Taste 4, Ebene 0: Notes gestartet");
    assert.equal(
      failureNotice({ ...failed, key: null }),
      "Das Pad hat nichts gestartet: /usr/bin/notes nicht gefunden (No such file or directory).",
    );
    assert.equal(
      eventWords({ kind: "ignoredLines", outcome: "ignored", count: 2, first: "hi" }),
      "2 Zeilen vom Pad ignoriert (nicht LAUNCH_APP:), die erste: „hi“",
    );
  } finally {
    useLanguage("en");
  }
});
