// The page's texts in the user's language: gettext's lookups (a context, a plural form
// chosen by the language's own rule) over the catalogs built from po/ into the packed
// page, and {name} placeholders that a translation may reorder. English is the texts
// as written; a message a catalog lacks stays English. Pure.

/**
 * One language's messages, keyed as gettext keys them (the context, U+0004, the
 * message), each with its forms; `plural` picks the form for a number. The build
 * gives the messages as their JSON text, read at the language's first use, and the
 * language's own name beside them.
 * @typedef {object} Catalog
 * @property {(n: number) => number} plural
 * @property {Record<string, string[]> | string} messages
 * @property {string} [name]
 */

/** @typedef {Record<string, string[]>} Messages */

/** @type {Catalog} */
const ENGLISH = { plural: (n) => (n === 1 ? 0 : 1), messages: {} };

/** @type {Map<string, Catalog>} */
const catalogs = new Map([["en", ENGLISH]]);
let language = "en";
let catalog = ENGLISH;
/** @type {Messages} */
let messages = {};

/**
 * @param {Catalog} each
 * @returns {Messages}
 */
function messagesOf(each) {
  if (typeof each.messages === "string") each.messages = /** @type {Messages} */ (JSON.parse(each.messages));
  return each.messages;
}

/** @param {Record<string, Catalog>} more */
export function addCatalogs(more) {
  for (const [code, added] of Object.entries(more)) catalogs.set(code, added);
}

/** Every language the page speaks, by code and own name, English first. */
export function languages() {
  const shown = messages;
  const listed = [...catalogs].map(([code, each]) => {
    if (each.name) return { code, name: each.name };
    messages = messagesOf(each);
    // TRANSLATORS: the name of this catalog's language in that language ("Deutsch"),
    // as the settings list it.
    return { code, name: pgettext("language name", "English") };
  });
  messages = shown;
  return listed;
}

/**
 * The first of the wanted languages there is a catalog for, as gettext picks one from
 * LANGUAGE: "pt_BR.UTF-8" takes pt_BR, else pt; English when none is there.
 * @param {readonly string[]} wanted
 */
export function bestLanguage(wanted) {
  for (const name of wanted) {
    const code = name.replace(/[.@].*$/, "").replace("-", "_");
    if (catalogs.has(code)) return code;
    const base = code.split("_")[0];
    if (catalogs.has(base)) return base;
  }
  return "en";
}

/** @param {string} code a language there is a catalog for; English otherwise */
export function useLanguage(code) {
  language = catalogs.has(code) ? code : "en";
  catalog = catalogs.get(language) ?? ENGLISH;
  messages = messagesOf(catalog);
}

export function currentLanguage() {
  return language;
}

/** @returns {"ltr" | "rtl"} */
export function textDirection() {
  // TRANSLATORS: "rtl" for a language written from right to left, else "ltr".
  return pgettext("text direction", "ltr") === "rtl" ? "rtl" : "ltr";
}

/**
 * @param {string} key
 * @param {number} form
 */
function translated(key, form) {
  const text = messages[key]?.[form];
  return text ? text : null;
}

/** @param {string} message */
export function _(message) {
  return translated(message, 0) ?? message;
}

/**
 * A word that means different things in different places ("Print" a text, and print
 * on paper) has a context of its own.
 * @param {string} context
 * @param {string} message
 */
export function pgettext(context, message) {
  return translated(`${context}\u0004${message}`, 0) ?? message;
}

/**
 * @param {string} singular
 * @param {string} plural
 * @param {number} count
 */
export function ngettext(singular, plural, count) {
  return translated(singular, catalog.plural(count)) ?? (count === 1 ? singular : plural);
}

/**
 * Fills a message's {name} placeholders; one without a value stays as it is.
 * @param {string} text
 * @param {Record<string, string | number>} values
 */
export function format(text, values) {
  return text.replace(/\{(\w+)\}/g, (placeholder, name) =>
    Object.hasOwn(values, name) ? String(values[name]) : placeholder,
  );
}
