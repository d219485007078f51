// Project saves one at a time: a change made while a save runs waits and is merged with any later
// change, so only the newest document goes next, and an answer that a newer change has overtaken is
// never shown over that change.

export interface SaveQueue<T> {
  save: (value: T) => void;
  dispose: () => void;
}

export function createSaveQueue<T, R>(
  send: (value: T) => Promise<R>,
  onSaved: (answer: R) => void,
  onFailed: (error: unknown) => void,
): SaveQueue<T> {
  let running = false;
  let waiting: { value: T } | null = null;
  let disposed = false;

  const run = async (value: T) => {
    running = true;
    try {
      const answer = await send(value);
      // A newer change is waiting: this answer is already out of date.
      if (!disposed && waiting === null) onSaved(answer);
    } catch (error) {
      if (!disposed && waiting === null) onFailed(error);
    } finally {
      running = false;
      const next = waiting;
      waiting = null;
      // A change still waiting is sent even after the screen closed; only its answer is not shown.
      if (next) void run(next.value);
    }
  };

  return {
    save(value: T) {
      if (running) waiting = { value };
      else void run(value);
    },
    dispose() {
      disposed = true;
    },
  };
}
