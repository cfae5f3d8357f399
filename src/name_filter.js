// Narrowing a list of named things by what the user types: without case, anywhere in
// the name, in the list's own order.

/**
 * Names compared without case: upper then lower case folds "ß" and "SS" together.
 * @param {unknown} text
 */
export function foldCase(text) {
  return String(text).normalize("NFC").toUpperCase().toLowerCase();
}

/**
 * @template {{ name: string }} T
 * @param {T[]} items
 * @param {string} typed
 * @returns {T[]}
 */
export function filterByName(items, typed) {
  const wanted = foldCase(typed.trim());
  return items.filter((item) => foldCase(item.name).includes(wanted));
}

/**
 * "a", "a and b", "a, b and c", as the locale joins a list.
 * @param {string[]} words
 * @param {string} [locale]
 */
export function spokenList(words, locale = "en-GB") {
  return new Intl.ListFormat(locale, { style: "long", type: "conjunction" }).format(words);
}
