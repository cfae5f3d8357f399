// The activity's events in words, one case per kind and outcome.
import { test } from "node:test";
import assert from "node:assert/strict";
import { eventMark, eventWords, spokenLaunch } from "../../../src/activity_words.js";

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
