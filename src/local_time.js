// A moment as the lists show it: "2026-12-16 05:30:39" in the computer's time zone. Pure.

/** @param {number} number */
function twoDigits(number) {
  return String(number).padStart(2, "0");
}

/** @param {string | number} moment an ISO time, or milliseconds since the epoch */
export function localTime(moment) {
  const time = new Date(moment);
  const date = `${time.getFullYear()}-${twoDigits(time.getMonth() + 1)}-${twoDigits(time.getDate())}`;
  return `${date} ${twoDigits(time.getHours())}:${twoDigits(time.getMinutes())}:${twoDigits(time.getSeconds())}`;
}
