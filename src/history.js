// The edit history: steps undone and redone one at a time, newest first. A new step
// drops what could be redone; beyond the limit the oldest step is forgotten. Pure.

/** @template Step */
export class EditHistory {
  /** @type {Step[]} */
  #undo = [];
  /** @type {Step[]} */
  #redo = [];
  #limit;

  /** @param {number} limit the most steps kept for undo */
  constructor(limit) {
    this.#limit = limit;
  }

  /** @param {Step} step */
  record(step) {
    this.#undo.push(step);
    if (this.#undo.length > this.#limit) this.#undo.shift();
    this.#redo = [];
  }

  /** The step to take back, now redoable; undefined when there is none. */
  undo() {
    return this.#move(this.#undo, this.#redo);
  }

  /** The step to put back, now undoable again; undefined when there is none. */
  redo() {
    return this.#move(this.#redo, this.#undo);
  }

  get undoCount() {
    return this.#undo.length;
  }

  get redoCount() {
    return this.#redo.length;
  }

  /**
   * @param {Step[]} from
   * @param {Step[]} to
   */
  #move(from, to) {
    const step = from.pop();
    if (step !== undefined) to.push(step);
    return step;
  }
}
