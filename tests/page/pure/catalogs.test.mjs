// The page's catalogs as the build makes them: the page's messages alone, and each
// language's messages read only when that language is first used.
import { test } from "node:test";
import assert from "node:assert/strict";
import { catalogOf, pageKeysOf } from "../../../host/tools/page_catalogs.mjs";
import { _, addCatalogs, languages, pgettext, useLanguage } from "../../../src/translation.js";

const HEADER = 'msgid ""\nmsgstr ""\n"Plural-Forms: nplurals=2; plural=(n != 1);\\n"\n';
const TEMPLATE = `${HEADER}
#: host/src/background/main.cpp:69
msgid "Quit"
msgstr ""

#: host/src/cli/command_line.cpp:164 src/status.js:73
msgid "Connected"
msgstr ""

#: src/translation.js:51
msgctxt "language name"
msgid "English"
msgstr ""
`;

test("the page's messages are those a file under src/ uses, alone or beside the host", () => {
  assert.deepEqual([...pageKeysOf(TEMPLATE)].sort(), ["Connected", "language name\u0004English"]);
});

test("a template that names no file of the page is refused, not turned into empty catalogs", () => {
  const withoutReferences = TEMPLATE.replace(/^#: .*\n/gm, "");
  assert.throws(() => pageKeysOf(withoutReferences), /names no message of the page/);
});

test("a language's catalog keeps its translations of the page's messages and none of the host's", () => {
  const translated = TEMPLATE.replace('msgid "Quit"\nmsgstr ""', 'msgid "Quit"\nmsgstr "Beenden"')
    .replace('msgid "Connected"\nmsgstr ""', 'msgid "Connected"\nmsgstr "Verbunden"')
    .replace('msgid "English"\nmsgstr ""', 'msgid "English"\nmsgstr "Deutsch"');
  const { messages } = catalogOf(translated, pageKeysOf(TEMPLATE));
  assert.deepEqual(messages, { Connected: ["Verbunden"], "language name\u0004English": ["Deutsch"] });
});

test("messages given as JSON text are read at the language's first use; the list of languages reads none", () => {
  addCatalogs({
    de: { name: "Deutsch", plural: (n) => Number(n != 1), messages: JSON.stringify({ Connected: ["Verbunden"] }) },
    // Never shown: text that is not JSON would throw if anything read it.
    fi: { name: "Suomi", plural: (n) => Number(n != 1), messages: "not JSON" },
    // Without a name, as a catalog made at run time: its own name is read from it.
    nl: { plural: (n) => Number(n != 1), messages: { "language name\u0004English": ["Nederlands"] } },
  });
  assert.deepEqual(
    languages().map(({ name }) => name),
    ["English", "Deutsch", "Suomi", "Nederlands"],
  );
  // Listing the names left the language shown as it was.
  assert.equal(pgettext("language name", "English"), "English");
  useLanguage("de");
  assert.equal(_("Connected"), "Verbunden");
});
